#include "platform/ui/WindowHints.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#ifdef QZN_HAVE_XCB
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>
#endif

namespace qzn::ui {

#ifdef QZN_HAVE_XCB
namespace {

xcb_connection_t* x11Connection() {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app)
        return nullptr;
    auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    if (!reply)
        return XCB_ATOM_NONE;
    const xcb_atom_t a = reply->atom;
    std::free(reply);
    return a;
}

std::vector<xcb_atom_t> netWmState(xcb_connection_t* c, xcb_window_t w, xcb_atom_t state) {
    std::vector<xcb_atom_t> atoms;
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, state, XCB_ATOM_ATOM, 0, 1024), nullptr);
    if (!reply)
        return atoms;
    if (reply->format == 32 && reply->type == XCB_ATOM_ATOM) {
        const auto* data = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
        atoms.assign(data, data + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    return atoms;
}

// The window Qt made for the widget, without making one. Asked of its QWindow: Qt makes a new X
// window at the next show of one whose stay-on-top flag changed, and the widget keeps the old id.
xcb_window_t nativeWindow(const QWidget* window) {
    if (!window || !window->isWindow() || !window->testAttribute(Qt::WA_WState_Created))
        return XCB_WINDOW_NONE;
    const QWindow* handle = window->windowHandle();
    if (!handle || !handle->handle())
        return XCB_WINDOW_NONE;
    return static_cast<xcb_window_t>(handle->winId());
}

// Asks the window manager to add or remove states of a window it manages.
void requestNetWmState(xcb_connection_t* c, xcb_window_t w, bool add, xcb_atom_t first, xcb_atom_t second) {
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = w;
    event.type = atom(c, "_NET_WM_STATE");
    event.data.data32[0] = add ? 1 : 0; // _NET_WM_STATE_ADD or _REMOVE
    event.data.data32[1] = first;
    event.data.data32[2] = second;
    event.data.data32[3] = 1; // from an application
    xcb_send_event(c, 0, screen->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
}

bool isMapped(xcb_connection_t* c, xcb_window_t w) {
    xcb_get_window_attributes_reply_t* reply =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
    if (!reply)
        return false;
    const bool mapped = reply->map_state != XCB_MAP_STATE_UNMAPPED;
    std::free(reply);
    return mapped;
}

} // namespace

void setSkipTaskbarHint(QWidget* window, bool skip) {
    xcb_connection_t* c = x11Connection();
    const xcb_window_t w = nativeWindow(window);
    if (!c || w == XCB_WINDOW_NONE)
        return;
    const xcb_atom_t state = atom(c, "_NET_WM_STATE");
    const xcb_atom_t hints[] = {atom(c, "_NET_WM_STATE_SKIP_TASKBAR"), atom(c, "_NET_WM_STATE_SKIP_PAGER")};
    if (isMapped(c, w)) {
        // A mapped window: the window manager changes its state on request.
        requestNetWmState(c, w, skip, hints[0], hints[1]);
    } else {
        // Not mapped yet: the property itself, which Qt merges with its own states at the map.
        std::vector<xcb_atom_t> atoms = netWmState(c, w, state);
        for (xcb_atom_t h : hints) {
            const auto it = std::find(atoms.begin(), atoms.end(), h);
            if (skip && it == atoms.end())
                atoms.push_back(h);
            else if (!skip && it != atoms.end())
                atoms.erase(it);
        }
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, state, XCB_ATOM_ATOM, 32,
                            static_cast<std::uint32_t>(atoms.size()), atoms.data());
    }
    xcb_flush(c);
}

void setStaysAboveHint(QWidget* window, bool above) {
    xcb_connection_t* c = x11Connection();
    const xcb_window_t w = nativeWindow(window);
    if (!c || w == XCB_WINDOW_NONE)
        return;
    // On Qt's connection after its map request, so the window manager takes the window on before
    // it reads the request. The second state is the one Qt gives with the first.
    requestNetWmState(c, w, above, atom(c, "_NET_WM_STATE_ABOVE"), atom(c, "_NET_WM_STATE_STAYS_ON_TOP"));
    xcb_flush(c);
}

void requestNotMinimised(QWidget* window) {
    xcb_connection_t* c = x11Connection();
    const xcb_window_t w = nativeWindow(window);
    if (!c || w == XCB_WINDOW_NONE)
        return;
    // On Qt's connection after its own requests: the window manager reads it after a minimise
    // asked before. The hidden state is what minimised means to the window manager, and taking it
    // away restores the window itself, whatever boxes it has.
    requestNetWmState(c, w, false, atom(c, "_NET_WM_STATE_HIDDEN"), XCB_ATOM_NONE);
    xcb_flush(c);
}

void setStartNormalHint(QWidget* window) {
    xcb_connection_t* c = x11Connection();
    const xcb_window_t w = nativeWindow(window);
    if (!c || w == XCB_WINDOW_NONE)
        return;
    // WM_HINTS: flags, input, initial state, and six more fields that stay as they are.
    constexpr std::uint32_t kStateHint = 1u << 1;
    constexpr std::uint32_t kNormalState = 1;
    std::uint32_t hints[9] = {};
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, w, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 0, 9), nullptr);
    if (reply) {
        if (reply->format == 32) {
            const int fields = std::min(9, xcb_get_property_value_length(reply) / 4);
            std::memcpy(hints, xcb_get_property_value(reply), static_cast<std::size_t>(fields) * 4);
        }
        std::free(reply);
    }
    if ((hints[0] & kStateHint) && hints[2] == kNormalState)
        return;
    hints[0] |= kStateHint;
    hints[2] = kNormalState;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, 9, hints);
    xcb_flush(c);
}

std::optional<bool> skipTaskbarHint(const QWidget* window) {
    xcb_connection_t* c = x11Connection();
    const xcb_window_t w = nativeWindow(window);
    if (!c || w == XCB_WINDOW_NONE)
        return std::nullopt;
    const std::vector<xcb_atom_t> atoms = netWmState(c, w, atom(c, "_NET_WM_STATE"));
    const xcb_atom_t skip = atom(c, "_NET_WM_STATE_SKIP_TASKBAR");
    return std::find(atoms.begin(), atoms.end(), skip) != atoms.end();
}

#else

void setSkipTaskbarHint(QWidget*, bool) {}

void setStaysAboveHint(QWidget*, bool) {}

void requestNotMinimised(QWidget*) {}

void setStartNormalHint(QWidget*) {}

std::optional<bool> skipTaskbarHint(const QWidget*) {
    return std::nullopt;
}

#endif

} // namespace qzn::ui
