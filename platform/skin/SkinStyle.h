#pragma once
// How a "style" and a "glass" value of the INI section "skin" become engine calls; the same
// rule for every program that reads the section.

#include <optional>
#include <string>
#include <string_view>

namespace qzn::skin {

// The value that names the engine's built-in skin.
inline constexpr const char* kDefaultStyle = "default";

// The skin file of a style: the folder's path with the style appended unchanged. Empty when
// the style is refused because it would leave the folder: a ".." segment, a drive name, or a
// path that starts with two separators.
std::string skinFileOfStyle(std::string_view folder, std::string_view style);

// Applies a style: "default" (exact) and the empty text attach the built-in skin, any other
// style the skin file in folder with the empty password. A refused style makes no call and
// keeps the current look; the result is false then.
bool attachStyle(std::string_view folder, std::string_view style);

// A stored glass value as a switch: 0 off, 1 on; nothing for the empty text, a text that is
// no number, and any other number once rounded (halves to the even neighbour), one too large
// for a 16-bit integer included.
std::optional<int> glassSwitch(std::string_view glass);

} // namespace qzn::skin
