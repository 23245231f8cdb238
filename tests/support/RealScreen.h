#pragma once
// A real X screen of a test's own, with a window manager: Xvfb on a free display (1280 x 800)
// and openbox on it, ended with the object; and the screen's windows as the X server and the
// window manager have them, asked as xwininfo and xprop would. Tests that use it link xcb and
// are skipped where Xvfb or openbox is missing.

#include "tests/support/ChildProcess.h"

#include <xcb/xcb.h>
#ifdef QZN_HAVE_XTEST
#include <xcb/xtest.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <poll.h>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace qzn::testing {

// An atom by its name, made when the server has none yet; XCB_ATOM_NONE when it does not answer.
inline xcb_atom_t internAtom(xcb_connection_t* c, const char* name) {
    auto* reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return a;
}

#ifdef QZN_HAVE_XTEST
// Presses and lets go of each key through the X server's test extension, as a person's keys
// come to whatever holds the keyboard: lower-case letters, digits and '\r' (Enter). False when
// the keyboard has no key for one of them. Tests that type link xcb-xtest and define
// QZN_HAVE_XTEST.
inline bool typeKeys(xcb_connection_t* c, const std::string& text) {
    const xcb_setup_t* setup = xcb_get_setup(c);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    auto* reply = xcb_get_keyboard_mapping_reply(
        c, xcb_get_keyboard_mapping(c, setup->min_keycode, static_cast<std::uint8_t>(count)), nullptr);
    if (!reply)
        return false;
    // The key whose unshifted symbol is the keysym; 0 when none.
    const auto keycodeOf = [&](std::uint32_t keysym) {
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
        for (int i = 0; i < count; ++i)
            if (syms[i * reply->keysyms_per_keycode] == keysym)
                return static_cast<xcb_keycode_t>(setup->min_keycode + i);
        return xcb_keycode_t{0};
    };
    bool typed = true;
    for (const char ch : text) {
        const xcb_keycode_t code = keycodeOf(ch == '\r' ? 0xff0d : static_cast<std::uint32_t>(ch));
        if (code == 0) {
            typed = false;
            break;
        }
        xcb_test_fake_input(c, XCB_KEY_PRESS, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(c, XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    }
    std::free(reply);
    xcb_flush(c);
    return typed;
}
#endif

// A top-level window on the screen.
struct RealWindow {
    bool found = false;  // a client of the window manager (a withdrawn window is none)
    bool iconic = false; // WM_STATE IconicState
    int left = 0, top = 0, width = 0, height = 0; // the client area on the screen
    bool viewable = false;                        // mapped, and its frame too
    bool shows() const { return found && !iconic && viewable; }
    bool operator==(const RealWindow&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const RealWindow& w) {
    if (!w.found)
        return out << "(not on the screen)";
    return out << (w.iconic ? "iconic " : "normal ") << (w.viewable ? "" : "unmapped ") << w.width << "x"
               << w.height << " at (" << w.left << "," << w.top << ")";
}

class RealScreen {
public:
    RealScreen() = default;
    ~RealScreen() {
        if (m_c)
            xcb_disconnect(m_c);
        for (pid_t pid : {m_openbox, m_xvfb})
            if (pid > 0 && ::kill(pid, SIGTERM) == 0)
                e2e::finish(pid, std::chrono::seconds(30));
    }
    RealScreen(const RealScreen&) = delete;
    RealScreen& operator=(const RealScreen&) = delete;

    // Starts the screen; empty when it runs, else why not (the programs missing, or failing).
    // Their output goes to files beside logPrefix.
    std::string start(const std::string& logPrefix) {
        const auto xvfb = onPath("Xvfb");
        const auto openbox = onPath("openbox");
        if (!xvfb || !openbox)
            return "a real screen needs Xvfb and openbox";
        int fds[2];
        if (::pipe(fds) != 0)
            return "no pipe";
        // Xvfb names a free display on the pipe.
        m_xvfb = e2e::spawn(
            *xvfb, {"-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x800x24", "-nolisten", "tcp"},
            logPrefix + "-Xvfb.out");
        ::close(fds[1]);
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        for (char c = 0; ::poll(&p, 1, 30000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n';)
            number += c;
        ::close(fds[0]);
        if (number.empty())
            return "Xvfb named no display";
        m_display = ":" + number;
        m_c = xcb_connect(m_display.c_str(), nullptr);
        if (xcb_connection_has_error(m_c))
            return "cannot reach the X server at " + m_display;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
        ::setenv("DISPLAY", m_display.c_str(), 1);
        m_openbox = e2e::spawn(*openbox, {}, logPrefix + "-openbox.out");
        if (!e2e::eventually([&] { return !property(m_root, "_NET_SUPPORTING_WM_CHECK").empty(); },
                             std::chrono::seconds(30)))
            return "openbox did not start";
        return {};
    }
    const std::string& display() const { return m_display; }

    // A client of the window manager by its title.
    RealWindow window(const std::string& title) {
        const std::uint32_t w = client(title);
        return w ? windowOf(w) : RealWindow{};
    }
    // Its X window (0: none).
    std::uint32_t client(const std::string& title) {
        const std::string clients = property(m_root, "_NET_CLIENT_LIST");
        for (std::size_t i = 0; i + 4 <= clients.size(); i += 4) {
            xcb_window_t w = 0;
            std::memcpy(&w, clients.data() + i, 4);
            if (property(w, "_NET_WM_NAME") == title)
                return w;
        }
        return 0;
    }
    // One by its X window.
    RealWindow window(std::uint32_t x) {
        const std::string clients = property(m_root, "_NET_CLIENT_LIST");
        for (std::size_t i = 0; i + 4 <= clients.size(); i += 4)
            if (std::memcmp(clients.data() + i, &x, 4) == 0)
                return windowOf(x);
        return {};
    }

    // The window manager's clients from the bottom of its stacking order to the top.
    std::vector<std::uint32_t> stacking() {
        const std::string list = property(m_root, "_NET_CLIENT_LIST_STACKING");
        std::vector<std::uint32_t> out(list.size() / 4);
        std::memcpy(out.data(), list.data(), out.size() * 4);
        return out;
    }
    // The order once the window manager has done with it: unchanged for half a second. Between
    // looks runs step (a Qt test's handles its events); by default a short sleep.
    std::vector<std::uint32_t> settledStacking(const std::function<void()>& step = {}) {
        std::vector<std::uint32_t> order = stacking();
        auto since = std::chrono::steady_clock::now();
        e2e::eventually(
            [&] {
                const std::vector<std::uint32_t> now = stacking();
                if (now != order)
                    since = std::chrono::steady_clock::now();
                order = now;
                return std::chrono::steady_clock::now() - since >= std::chrono::milliseconds(500);
            },
            std::chrono::seconds(30), step);
        return order;
    }
    // Whether both windows are clients and the first stands above the second.
    bool stacksAbove(std::uint32_t upper, std::uint32_t lower) {
        const std::vector<std::uint32_t> order = stacking();
        const auto u = std::find(order.begin(), order.end(), upper);
        const auto l = std::find(order.begin(), order.end(), lower);
        return u != order.end() && l != order.end() && u > l;
    }
    // The window the window manager has made the active one (0: none).
    std::uint32_t activeWindow() {
        const std::string active = property(m_root, "_NET_ACTIVE_WINDOW");
        std::uint32_t w = 0;
        if (active.size() >= 4)
            std::memcpy(&w, active.data(), 4);
        return w;
    }

#ifdef QZN_HAVE_XTEST
    // Types on the screen's keyboard (typeKeys).
    bool type(const std::string& text) {
        return typeKeys(m_c, text);
    }
#endif

    // Marks a window the window manager has let go as withdrawn (WM_STATE WithdrawnState), as a
    // window manager may: a program then hears of its window's state once more.
    void markWithdrawn(std::uint32_t x) {
        const std::uint32_t state[2] = {0, 0};
        const xcb_atom_t wmState = atom("WM_STATE");
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, x, wmState, wmState, 32, 2, state);
        xcb_flush(m_c);
    }

private:
    static std::optional<std::string> onPath(const std::string& program) {
        const char* path = std::getenv("PATH");
        std::istringstream folders(path ? path : "");
        for (std::string folder; std::getline(folders, folder, ':');)
            if (!folder.empty() && ::access((folder + "/" + program).c_str(), X_OK) == 0)
                return folder + "/" + program;
        return std::nullopt;
    }

    RealWindow windowOf(xcb_window_t w) {
        RealWindow out;
        out.found = true;
        const std::string state = property(w, "WM_STATE");
        std::uint32_t s = 0;
        if (state.size() >= 4)
            std::memcpy(&s, state.data(), 4);
        out.iconic = s == 3;
        if (auto* attributes =
                xcb_get_window_attributes_reply(m_c, xcb_get_window_attributes(m_c, w), nullptr)) {
            out.viewable = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
            std::free(attributes);
        }
        auto* geometry = xcb_get_geometry_reply(m_c, xcb_get_geometry(m_c, w), nullptr);
        auto* at =
            xcb_translate_coordinates_reply(m_c, xcb_translate_coordinates(m_c, w, m_root, 0, 0), nullptr);
        if (geometry && at) {
            out.left = at->dst_x;
            out.top = at->dst_y;
            out.width = geometry->width;
            out.height = geometry->height;
        }
        std::free(geometry);
        std::free(at);
        return out;
    }

    xcb_atom_t atom(const char* name) {
        return internAtom(m_c, name);
    }
    // A property's bytes, whatever its type.
    std::string property(xcb_window_t w, const char* name) {
        auto* reply = xcb_get_property_reply(
            m_c, xcb_get_property(m_c, 0, w, atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 4096), nullptr);
        std::string out;
        if (reply)
            out.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                       static_cast<std::size_t>(xcb_get_property_value_length(reply)));
        std::free(reply);
        return out;
    }

    pid_t m_xvfb = -1;
    pid_t m_openbox = -1;
    std::string m_display;
    xcb_connection_t* m_c = nullptr;
    xcb_window_t m_root = XCB_WINDOW_NONE;
};

} // namespace qzn::testing
