#pragma once
// The version of the suite's programs and the update list's version rule, shared by the
// assistant's update check, the live updater and the maker's signing tool.

#include <cstdint>
#include <optional>
#include <string_view>

namespace qzn::shared {

// The version of the programs built from this source.
inline constexpr const char* kOwnVersion = "1.0.0";

// The number of a version: every "." made "0" and read as a 32-bit integer ("1.0.1" is 10001,
// "1.0.10" is 100010); none when that is not a number or does not fit in 32 bits.
std::optional<std::int32_t> versionNumber(std::string_view ver);

// Whether the offered version is newer than the other by their numbers; false when either has none.
bool isNewerVersion(std::string_view offered, std::string_view than);

// A version as a release names it: digits separated by single "." (no blanks, signs or empty
// parts) whose number exists.
bool isVersionText(std::string_view ver);

} // namespace qzn::shared
