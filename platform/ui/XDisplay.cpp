/*
 * Works out whether Qt's X11 platform could open the display named in the environment, and turns
 * each way it could fail into one line saying what to do. The order of checks is: the platform
 * choice, then the DISPLAY and Wayland variables, then a real connection attempt, then the
 * connection's error code. Last comes the local X socket, which tells a server that refused this
 * user from one that is not running. An empty result means no problem, or a case where Qt would
 * not use X11.
 */
#include "platform/ui/XDisplay.h"

#include <cstdlib>
#include <unistd.h>

#ifdef QZN_HAVE_XCB
#include <xcb/xcb.h>
#endif

namespace qzn::ui {

namespace {

// An unset variable reads as the empty string, so later checks only need to test for empty.
std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The number of a display on this machine (":1", ":1.0", "unix:1"), empty for any other.
std::string localNumber(const std::string& display) {
    // For example, ":1.0" gives "1" and "unix:12" gives "12", while "host:1", ":" and ":x" give
    // empty, so no local socket is checked for them.
    std::string rest;
    if (display.rfind(':', 0) == 0)
        rest = display.substr(1);
    else if (display.rfind("unix:", 0) == 0)
        rest = display.substr(5);
    else
        return {};
    rest = rest.substr(0, rest.find('.'));
    return !rest.empty() && rest.find_first_not_of("0123456789") == std::string::npos ? rest : std::string();
}

} // namespace

std::string xDisplayProblem(bool canRunOffscreen) {
    const std::string platform = env("QT_QPA_PLATFORM");
    const std::string display = env("DISPLAY");
    // A prefix test, so any value beginning with "xcb" counts as asking for X11.
    const bool xcbAsked = platform.rfind("xcb", 0) == 0;
    if (!platform.empty() && !xcbAsked)
        return {};
    // With no platform named, Qt is left to choose, and a missing DISPLAY or a Wayland session
    // means the X check does not apply.
    if (platform.empty() && (display.empty() || !env("WAYLAND_DISPLAY").empty()))
        return {};
    if (display.empty())
        return std::string("QT_QPA_PLATFORM=") + platform +
               " needs an X server and DISPLAY is not set: set DISPLAY to one that runs (Xvfb :1 & and "
               "DISPLAY=:1)" +
               (canRunOffscreen ? ", or unset QT_QPA_PLATFORM to run offscreen" : "");
#ifdef QZN_HAVE_XCB
    // xcb_connect returns a connection object even when it fails, so it is disconnected in every
    // case, and only its error code is kept.
    xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
    const int error = xcb_connection_has_error(c);
    xcb_disconnect(c);
    if (error == 0)
        return {};
    const std::string orElse = canRunOffscreen
                                   ? ", set DISPLAY to one that runs, or unset DISPLAY to run offscreen"
                                   : " or set DISPLAY to one that runs";
    if (error == XCB_CONN_CLOSED_PARSE_ERR)
        return "DISPLAY=" + display + " names no X display (as :1 does): set DISPLAY to one that runs" +
               (canRunOffscreen ? ", or unset it to run offscreen" : "");
    if (error == XCB_CONN_CLOSED_INVALID_SCREEN)
        return "the X server at DISPLAY=" + display +
               " has no such screen: set DISPLAY to one of its screens";
    // A remote or unparsable display has no local socket to test, so it gets the general "start
    // it" advice.
    const std::string number = localNumber(display);
    if (number.empty())
        return "no X server answers at DISPLAY=" + display + ": start it" + orElse;
    // The server's socket is there: it runs and refused this user.
    if (::access(("/tmp/.X11-unix/X" + number).c_str(), F_OK) == 0)
        return "the X server at DISPLAY=" + display +
               " does not let this user in: run as the user who started it, or set XAUTHORITY to its "
               "cookie file";
    return "no X server runs at DISPLAY=" + display + ": start one (Xvfb :" + number + " &)" + orElse;
#else
    // Built without XCB, a set DISPLAY cannot be tested and counts as fine.
    return {};
#endif
}

} // namespace qzn::ui
