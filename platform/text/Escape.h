#pragma once
// Backslash escaping of text for the formats that carry it: a JSON string, a string literal
// of a page script, and a one-line field of a text file. One walk over the bytes; the forms
// differ only in which characters they escape and how.

#include <string>
#include <string_view>

namespace qzn::text {

struct EscapeForm {
    bool quoted = false;           // wrapped in double quotes, '"' written as \"
    bool tab = false;              // tab written as \t
    bool backspaceFeed = false;    // \b and \f
    const char* control = nullptr; // printf form for the other control characters; none: kept
    bool lessThan = false;         // '<' written as \x3c, so "</script>" cannot end a script
    bool lineSeparators = false;   // U+2028 / U+2029 written as \u2028 / \u2029
    bool repairUtf8 = false;       // a byte that is no valid UTF-8 becomes U+FFFD
};

// \ \n \r always become \\ \n \r; the form says what else.
std::string backslashEscape(std::string_view s, const EscapeForm& form);

// A JSON string with its quotes; valid UTF-8 out whatever comes in.
std::string jsonString(std::string_view s);
// A page script's string literal with its quotes: the text stays inert inside a <script>.
std::string scriptString(std::string_view s);
// A field of a line-based file: backslash, tab, CR and LF escaped, nothing else.
std::string lineFieldEscape(std::string_view s);

} // namespace qzn::text
