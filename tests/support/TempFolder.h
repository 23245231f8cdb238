#pragma once
// The tests' temporary folder: a fresh folder for one test under the system's temporary folder,
// removed with what it holds afterwards. As the program folder (the default) it also becomes
// the program folder (bin/) and the root (root/) of the platform's paths until it goes.

#include "platform/paths/Paths.h"

#include <cstdlib>
#include <filesystem>
#include <string>

struct TempFolder {
    enum class Use { ProgramFolder, Plain };

    explicit TempFolder(Use use = Use::ProgramFolder, const std::string& prefix = "qzn-test") : m_use(use) {
        std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        if (::mkdtemp(pattern.data()))
            path = pattern;
        if (m_use == Use::ProgramFolder && !path.empty()) {
            std::filesystem::create_directories(path + "/bin");
            qzn::paths::setProgramFolder(path + "/bin");
            qzn::paths::setRoot(path + "/root");
        }
    }
    ~TempFolder() {
        if (m_use == Use::ProgramFolder) {
            qzn::paths::setProgramFolder({});
            qzn::paths::setRoot({});
        }
        if (!path.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // A name inside the folder.
    std::string file(const std::string& name) const { return path + "/" + name; }

    std::string path; // empty when no folder could be made

private:
    Use m_use;
};
