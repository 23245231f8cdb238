// Linked into every test program: the environment the tests expect, set before main runs, so a
// test behaves the same under ctest, under a debugger or run by hand.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

namespace {

struct TestEnvironment {
    TestEnvironment() {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        // Tests run as root on CI, where the web engine's sandbox cannot start.
        setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
        setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu", 0);
        setenv("QZN_SOURCE_DIR", QZN_SOURCE_DIR, 0);
        // The tests stay off the session's desktop: a program a test starts joins only the
        // desktop the test names, and a session desktop it would start lies in the runtime
        // folder of this test program's run (Qt wants one too), which goes when the run ends.
        unsetenv("QZN_DESKTOP");
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/qzn-test-runtime-XXXXXX";
        if (::mkdtemp(pattern.data())) {
            runtime = pattern;
            setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        }
    }
    ~TestEnvironment() {
        if (runtime.empty() || ::getpid() != owner)
            return;
        std::error_code ignored;
        std::filesystem::remove_all(runtime, ignored);
    }
    std::string runtime;
    pid_t owner = ::getpid();
};

const TestEnvironment environment;

} // namespace
