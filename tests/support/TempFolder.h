#pragma once
// A fresh folder for one test, removed afterwards; program folder and root point into it.

#include "platform/paths/Paths.h"

#include <cstdlib>
#include <filesystem>
#include <string>

struct TempFolder {
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "qzn-test-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
        std::filesystem::create_directories(path + "/bin");
        qzn::paths::setProgramFolder(path + "/bin");
        qzn::paths::setRoot(path + "/root");
    }
    ~TempFolder() {
        qzn::paths::setProgramFolder({});
        qzn::paths::setRoot({});
        std::filesystem::remove_all(path);
    }
    std::string path;
};
