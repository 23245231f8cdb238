#pragma once
// INI files with the rules of the Windows profile-string calls. Files hold GBK bytes;
// sections, keys and values cross this interface as UTF-8. Section and key names compare
// case-insensitively; a value is what follows the first "=", blanks trimmed and one pair of
// enclosing quotes removed. Writes hold an advisory lock across read-modify-write and
// replace the file by rename, so two programs writing one file lose none of each other's keys.
// File paths may be Windows paths (see paths/Paths.h).

#include <string>
#include <string_view>
#include <vector>

namespace qzn::profile {

struct ProfileString {
    std::string value; // UTF-8
    int count = 0;     // bytes copied into the caller's buffer, without the terminator
};

// GetPrivateProfileString: the value, or defaultValue when the section or key is missing,
// cut to bufferBytes - 1 GBK bytes (never inside a double-byte character). A buffer of 0
// bytes gives nothing.
ProfileString readProfileString(std::string_view section, std::string_view key, std::string_view defaultValue,
                                int bufferBytes, const std::string& file);

// WritePrivateProfileString: creates the file, the section and the key as needed; replaces the
// value of an existing key in place. False when the file cannot be written, and for a line break
// in any of the texts, a "]" in the section or a "=" in the key (they would change other keys).
bool writeProfileString(std::string_view section, std::string_view key, std::string_view value,
                        const std::string& file);

// Removes one key; true also when it was absent.
bool deleteProfileKey(std::string_view section, std::string_view key, const std::string& file);

// Removes a section with all its lines; true also when it was absent.
bool deleteProfileSection(std::string_view section, const std::string& file);

// Names in file order; empty for a missing file or section.
std::vector<std::string> profileSectionNames(const std::string& file);
std::vector<std::string> profileKeyNames(std::string_view section, const std::string& file);

} // namespace qzn::profile
