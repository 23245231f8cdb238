#pragma once
// INI access of the programs, on the profile-string rules (values in GBK in the file, UTF-8 here).

#include <string>
#include <string_view>

namespace qzn::shared {

// The value (at most 127 GBK bytes), or empty text for a missing key, a key that is empty after
// trimming blanks (the file is not read) or any failure.
std::string readIni(std::string_view section, std::string_view key, const std::string& file);
// Writes the value unchanged; false when the section, the key or the value is empty after
// trimming blanks (nothing is written) and when the write itself failed.
bool writeIni(std::string_view section, std::string_view key, std::string_view value,
              const std::string& file);
// Removes the key from the section.
bool deleteIniKey(std::string_view section, std::string_view key, const std::string& file);
// Removes the whole section; the second form ignores its key.
bool deleteIniSection(std::string_view section, const std::string& file);
bool deleteIniSection(std::string_view section, std::string_view key, const std::string& file);

} // namespace qzn::shared
