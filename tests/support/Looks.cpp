#include "tests/support/Looks.h"

#include "platform/skin/SkinEngine.h"

#include <QApplication>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace qzn::testing {

namespace {

std::string resources() {
    const char* source = std::getenv("QZN_SOURCE_DIR");
    return source ? std::string(source) + "/resources" : std::string();
}

bool hasFile(const Look& look) {
    return look.skinFile && *look.skinFile;
}

} // namespace

std::string skinStyle(const Look& look) {
    return hasFile(look) ? look.skinFile : "default";
}

bool copySkinFile(const std::string& programFolder, const Look& look) {
    namespace fs = std::filesystem;
    if (!hasFile(look))
        return true;
    if (resources().empty())
        return false;
    std::error_code ec;
    fs::create_directories(fs::path(programFolder + look.skinFile).parent_path(), ec);
    fs::copy_file(resources() + look.skinFile, programFolder + look.skinFile,
                  fs::copy_options::overwrite_existing, ec);
    return !ec;
}

bool installLook(const std::string& programFolder, const Look& look) {
    if (!look.skinFile || !copySkinFile(programFolder, look))
        return false;
    std::ofstream ini(programFolder + "/qzn.ini", std::ios::app | std::ios::binary);
    ini << "[skin]\r\nstyle=" << skinStyle(look) << "\r\n";
    return static_cast<bool>(ini);
}

void applyLook(const Look& look) {
    if (!look.skinFile)
        qApp->setStyleSheet({});
    else if (!hasFile(look))
        skin::SkinH_Attach();
    else
        skin::SkinH_AttachEx(resources() + look.skinFile, "");
}

} // namespace qzn::testing
