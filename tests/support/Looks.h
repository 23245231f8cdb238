#pragma once
// The looks the suite's windows are opened under in the tests: Qt's own (the tools take no
// skin), the built-in default skin and skin files of the skin menu.

#include <string>

namespace qzn::testing {

struct Look {
    const char* name;
    const char* skinFile; // nullptr: Qt's own look; "": the built-in skin; else a file of the resources
};

// The built-in skin and two skin files, one with another font and one with large rounded buttons
// and dark colours: the looks of a program that takes a skin.
inline constexpr Look kLooks[] = {
    {"default", ""},
    {"XinChunDaJie", "/XinChunDaJie.she"},
    {"she4", "/she/4.she"},
};
// Those and Qt's own look: the looks of a tool that takes no skin but shares the screen with one.
inline constexpr Look kToolLooks[] = {
    {"native", nullptr},
    {"default", ""},
    {"XinChunDaJie", "/XinChunDaJie.she"},
    {"she4", "/she/4.she"},
};

// The value of key "style" in section "skin" of a program's "qzn.ini" that names the look.
std::string skinStyle(const Look& look);
// Puts the look's skin file from the resources into a program folder; true for a look without one.
bool copySkinFile(const std::string& programFolder, const Look& look);
// Copies the look's skin file into a program folder and names it in the folder's "qzn.ini", where
// the program reads its skin at start-up; false for Qt's own look.
bool installLook(const std::string& programFolder, const Look& look);
// Gives the running program the look now.
void applyLook(const Look& look);

} // namespace qzn::testing
