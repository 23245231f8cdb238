#pragma once
// Driving the assistant as a desktop automation would: its main window by caption and class,
// its controls as child windows of it.

#include "platform/desktop/Types.h"

#include <string>

namespace qzn::demo {

inline constexpr const char* kMainCaption = "青禾宝智能客服助手";
inline constexpr const char* kFormClass = "ThunderRT6FormDC";

desktop::Hwnd findMainWindow();

// The start button "CmdStart" and the option "Option1(2)" (full-automatic) of the main window;
// 0 when not there (yet).
struct MainControls {
    desktop::Hwnd cmdStart = 0;
    desktop::Hwnd fullAutomatic = 0;
    desktop::Hwnd sellerBox = 0; // "TxtMyName", filled once the settings row has been read
    // Start-up has finished: the controls are there and the seller account is shown.
    bool ready() const;
};
MainControls findControls(desktop::Hwnd mainWindow);

// Chooses full-automatic mode and presses start with BM_CLICK; false when a control is missing.
bool chooseFullAutomaticAndStart(desktop::Hwnd mainWindow, std::string& problem);

} // namespace qzn::demo
