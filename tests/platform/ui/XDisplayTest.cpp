// Whether Qt's X11 platform can start, asked before a program makes its application: the
// environments where Qt would not use it, a display that does not answer, and one that does
// (an Xvfb of the test's own; skipped without Xvfb and openbox).

#include "platform/ui/XDisplay.h"
#include "tests/support/RealScreen.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

using qzn::ui::xDisplayProblem;

void setOrUnset(const char* name, const char* value) {
    if (value)
        ::setenv(name, value, 1);
    else
        ::unsetenv(name);
}

TEST(XDisplay, OnlyAnXServerQtWouldUseIsAskedAndOneThatDoesNotAnswerIsNamedWithWhatToDo) {
    const struct {
        const char* platform;
        const char* display;
        const char* wayland;
        bool canRunOffscreen;
        const char* says; // empty: Qt may go on
    } cases[] = {
        // Without a display the programs run offscreen; another platform is Qt's own business.
        {nullptr, nullptr, nullptr, true, ""},
        {"offscreen", ":987", nullptr, true, ""},
        {"wayland", ":987", nullptr, true, ""},
        {nullptr, ":987", "wayland-0", true, ""},
        // A display where nothing runs.
        {nullptr, ":987", nullptr, false,
         "no X server runs at DISPLAY=:987: start one (Xvfb :987 &) or set DISPLAY to one that runs"},
        {nullptr, ":987.0", nullptr, true,
         "no X server runs at DISPLAY=:987.0: start one (Xvfb :987 &), set DISPLAY to one that runs, or "
         "unset DISPLAY to run offscreen"},
        {"xcb", ":987", nullptr, true, "no X server runs at DISPLAY=:987"},
        {"xcb", ":987", "wayland-0", true, "no X server runs at DISPLAY=:987"},
        {"xcb", nullptr, nullptr, true, "QT_QPA_PLATFORM=xcb needs an X server and DISPLAY is not set"},
        {nullptr, "no display", nullptr, true, "DISPLAY=no display names no X display"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.platform ? c.platform : "-") + " " + (c.display ? c.display : "-"));
        setOrUnset("QT_QPA_PLATFORM", c.platform);
        setOrUnset("DISPLAY", c.display);
        setOrUnset("WAYLAND_DISPLAY", c.wayland);
        const std::string problem = xDisplayProblem(c.canRunOffscreen);
        if (!*c.says)
            EXPECT_EQ(problem, "");
        else
            EXPECT_EQ(problem.rfind(c.says, 0), 0u) << problem;
        EXPECT_EQ(problem.find('\n'), std::string::npos);
    }
}

TEST(XDisplay, AnXServerThatAnswersLetsQtGoOn) {
    TempFolder folder(TempFolder::Use::Plain, "qzn-x-display");
    qzn::testing::RealScreen screen;
    if (const std::string why = screen.start(folder.file("screen")); !why.empty())
        GTEST_SKIP() << why;
    ::unsetenv("WAYLAND_DISPLAY");
    for (const char* platform : {static_cast<const char*>(nullptr), "xcb"}) {
        setOrUnset("QT_QPA_PLATFORM", platform);
        ::setenv("DISPLAY", screen.display().c_str(), 1);
        EXPECT_EQ(xDisplayProblem(true), "");
    }
}

} // namespace
