/*
 * Finds the assistant's main window by class and caption, then its controls through the window
 * tree: the start button by class and caption, the first text box beside it, and the third option
 * button of the panel two levels up. chooseFullAutomaticAndStart looks the controls up afresh and
 * clicks the option and then start.
 */
#include "demo/Automation.h"

#include "platform/desktop/Api.h"

namespace qzn::demo {

namespace dt = qzn::desktop;

dt::Hwnd findMainWindow() {
    return dt::findWindow(std::string(kFormClass), std::string(kMainCaption));
}

MainControls findControls(dt::Hwnd mainWindow) {
    MainControls c;
    dt::enumChildWindows(mainWindow, [&](dt::Hwnd h) {
        if (dt::getClassName(h) == "ThunderRT6CommandButton" && dt::getWindowText(h) == "开始工作")
            c.cmdStart = h;
        // Returning false ends the enumeration once the button is found.
        return c.cmdStart == 0;
    });
    if (!c.cmdStart)
        return c;
    // ready() also needs this box to show text, not only to exist.
    c.sellerBox =
        dt::findWindowEx(dt::getParent(c.cmdStart), 0, std::string("ThunderRT6TextBox"), std::nullopt);
    // The start button sits in the history frame of the full-automatic panel, whose first three
    // option buttons are Option1(0) to Option1(2).
    const dt::Hwnd panel = dt::getParent(dt::getParent(c.cmdStart));
    int seen = 0;
    for (dt::Hwnd h = dt::findWindowEx(panel, 0, std::string("ThunderRT6OptionButton"), std::nullopt); h;
         h = dt::findWindowEx(panel, h, std::string("ThunderRT6OptionButton"), std::nullopt)) {
        // seen counts from 1, so the loop stops on the third option button the search returns.
        if (++seen == 3) {
            c.fullAutomatic = h;
            break;
        }
    }
    return c;
}

bool MainControls::ready() const {
    return cmdStart && fullAutomatic && sellerBox && !dt::getWindowText(sellerBox).empty();
}

bool chooseFullAutomaticAndStart(dt::Hwnd mainWindow, std::string& problem) {
    const MainControls c = findControls(mainWindow);
    if (!c.fullAutomatic || !c.cmdStart) {
        problem = "the main window has no Option1(2) or CmdStart";
        return false;
    }
    // The mode is chosen before start is pressed.
    dt::sendMessage(c.fullAutomatic, dt::BM_CLICK, 0, 0);
    dt::sendMessage(c.cmdStart, dt::BM_CLICK, 0, 0);
    return true;
}

} // namespace qzn::demo
