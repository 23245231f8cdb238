#include "shared/Modini.h"

#include "platform/profile/Ini.h"
#include "platform/text/Chars.h"

#include <algorithm>

namespace qzn::shared {

namespace {

// The value arrives through a buffer of 128 bytes with its terminator.
constexpr int kValueBufferBytes = 128;

} // namespace

std::string readIni(std::string_view section, std::string_view key, const std::string& file) {
    if (text::trim(key).empty())
        return {};
    try {
        std::string value = profile::readProfileString(section, key, "", kValueBufferBytes, file).value;
        value.erase(std::remove(value.begin(), value.end(), '\0'), value.end());
        return value;
    } catch (...) {
        return {};
    }
}

bool writeIni(std::string_view section, std::string_view key, std::string_view value,
              const std::string& file) {
    if (text::trim(section).empty() || text::trim(key).empty() || text::trim(value).empty())
        return false;
    try {
        return profile::writeProfileString(section, key, value, file);
    } catch (...) {
        return false;
    }
}

bool deleteIniKey(std::string_view section, std::string_view key, const std::string& file) {
    try {
        return profile::deleteProfileKey(section, key, file);
    } catch (...) {
        return false;
    }
}

bool deleteIniSection(std::string_view section, const std::string& file) {
    try {
        return profile::deleteProfileSection(section, file);
    } catch (...) {
        return false;
    }
}

bool deleteIniSection(std::string_view section, std::string_view, const std::string& file) {
    return deleteIniSection(section, file);
}

} // namespace qzn::shared
