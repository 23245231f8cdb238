// Linked into every test program: the environment the tests expect, set before main runs, so a
// test behaves the same under ctest, under a debugger or run by hand.
#include <cstdlib>

namespace {

struct TestEnvironment {
    TestEnvironment() {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        // Tests run as root on CI, where the web engine's sandbox cannot start.
        setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
        setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu", 0);
        setenv("QZN_SOURCE_DIR", QZN_SOURCE_DIR, 0);
    }
};

const TestEnvironment environment;

} // namespace
