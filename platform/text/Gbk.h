#pragma once
// The system ANSI code page (GBK) of the suite: INI files, window texts handed to the
// desktop and URL query values carry these bytes; everything else is UTF-8.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qzn::text {

// UTF-8 to GBK. A character GBK lacks (and a byte that is no valid UTF-8) becomes "?",
// as the ANSI conversion of the original does.
std::string toGbk(std::string_view utf8);

// GBK to UTF-8. A byte or pair that is no GBK character becomes U+FFFD, so that a broken
// file shows where it is broken instead of silently changing letters.
std::string fromGbk(std::string_view gbk);

// Whether a byte starts a GBK double-byte character (0x81..0xFE).
bool isGbkLeadByte(unsigned char byte);

// The double-byte code (lead * 256 + trail) of one character, or none when GBK lacks it
// or encodes it in one byte.
std::optional<std::uint16_t> gbkCodeOf(char32_t ch);

// The character of a double-byte code, or none when the code names no character.
std::optional<char32_t> charOfGbkCode(std::uint16_t code);

// The GBK bytes of one character (one or two bytes), or "?" when GBK lacks it.
std::string gbkBytesOf(char32_t ch);

// Keeps at most maxBytes bytes of a GBK text without splitting a double-byte character.
std::string_view cutGbk(std::string_view gbk, std::size_t maxBytes);

} // namespace qzn::text
