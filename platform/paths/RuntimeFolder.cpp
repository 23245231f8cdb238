#include "platform/paths/RuntimeFolder.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace qzn::paths {

namespace {

// Names the folder a program made for its run, so that the programs it starts make their own.
constexpr const char* kMadeForRun = "QZN_RUNTIME_OF_RUN";

std::string& made() {
    static std::string folder;
    return folder;
}

std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

} // namespace

std::string provideRuntimeFolder() {
    if (!made().empty())
        return made();
    const std::string given = env("XDG_RUNTIME_DIR");
    if (!given.empty() && given != env(kMadeForRun))
        return {};
    const std::string tmp = env("TMPDIR");
    std::string pattern = (tmp.empty() ? std::string("/tmp") : tmp) + "/qzn-runtime-XXXXXX";
    // mkdtemp makes it 0700, for this user alone.
    if (!::mkdtemp(pattern.data()))
        return {};
    ::setenv("XDG_RUNTIME_DIR", pattern.c_str(), 1);
    ::setenv(kMadeForRun, pattern.c_str(), 1);
    made() = pattern;
    return pattern;
}

void removeRuntimeFolder() {
    if (made().empty())
        return;
    std::error_code ignored;
    std::filesystem::remove_all(made(), ignored);
    if (env("XDG_RUNTIME_DIR") == made()) {
        ::unsetenv("XDG_RUNTIME_DIR");
        ::unsetenv(kMadeForRun);
    }
    made().clear();
}

} // namespace qzn::paths
