#include "desktoptools/lock/Module3.h"

#include "platform/paths/Files.h"
#include "platform/paths/Paths.h"
#include "platform/profile/Ini.h"

namespace qzn::lock {
namespace {

constexpr int kBufferBytes = 255;
constexpr int kWholeValueBytes = 1 << 16;

} // namespace

std::string readIni(const std::string& section, const std::string& key, const std::string& file) {
    return profile::readProfileString(section, key, "", kBufferBytes, file).value;
}

bool writeIni(const std::string& section, const std::string& key, const std::string& value,
              const std::string& file) {
    return profile::writeProfileString(section, key, value, file);
}

StoredLock readStoredLock(const std::string& file) {
    StoredLock s;
    s.exists = paths::fileExists(file);
    if (!s.exists)
        return s;
    s.password = profile::readProfileString(kIniSection, "Password", "", kWholeValueBytes, file).value;
    s.tip = readIni(kIniSection, "Tipword", file);
    s.flag = readIni(kIniSection, "Flag", file);
    return s;
}

void writeLockedIni(const std::string& reference, const std::string& tip, const std::string& file) {
    // The stand-in of the Windows folder may not be there yet; the real one always is.
    paths::makeFolder(paths::systemFolder());
    writeIni(kIniSection, "Password", reference, file);
    writeIni(kIniSection, "Tipword", tip, file);
    writeIni(kIniSection, "Status", "1", file);
    writeIni(kIniSection, "Flag", "False", file);
}

void writeUnlockedIni(const std::string& file) {
    writeIni(kIniSection, "Password", "0", file);
    writeIni(kIniSection, "Tipword", "0", file);
    writeIni(kIniSection, "Status", "0", file);
    writeIni(kIniSection, "Flag", "True", file);
}

} // namespace qzn::lock
