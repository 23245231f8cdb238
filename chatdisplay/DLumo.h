#pragma once
// The chat display control as its host sees it: the dispatch interface _DLumo with its
// properties and methods by name, and the same members by dispatch id for late-bound callers.
// The control is created by its ProgID (see LumoHost.h) and lives as a child widget of the host.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

class QWidget;

namespace qzn::lumo {

inline constexpr const char* kProgId = "LUMO.LumoCtrl.1";

// The exported plain C entry points of the control's library.
inline constexpr const char* kFactorySymbol = "LumoCreateControl"; // void* (void* parentWidget)
inline constexpr const char* kProgIdSymbol = "LumoProgId";         // const char* ()

// Dispatch ids of _DLumo, in interface order.
inline constexpr int kDispBoderWidth = 1;
inline constexpr int kDispWithScroll = 2;
inline constexpr int kDispTempURL = 3;
inline constexpr int kDispNavi = 4;
inline constexpr int kDispAddSysMsgText = 5;
inline constexpr int kDispAddHTML = 6;

enum class DispKind { PropertyGet, PropertyPut, Method };

// A late-bound argument or result: long, boolean or string (UTF-8).
using DispValue = std::variant<std::monostate, std::int32_t, bool, std::string>;

// How many fragments the log has taken. A fragment that arrives while no document exists is held
// back; only the newest held-back fragment survives, the ones it replaces are dropped.
struct LogCounts {
    int appended = 0;     // fragments written into the live document
    int heldBack = 0;     // fragments held back, over the control's lifetime
    int dropped = 0;      // held-back fragments replaced by a newer one before they were written
    bool waiting = false; // a held-back fragment waits for the next document
};

inline constexpr int kLogReadTimeoutMs = 10000;

struct DispResult {
    bool ok = false;
    DispValue value;
    std::string error; // set when ok is false
};

// GetIDsOfNames: the dispatch id of a member name (case-insensitive), -1 when there is none.
inline int dispIdOfName(std::string_view name) {
    static constexpr std::string_view names[] = {"BoderWidth", "WithScroll",    "sTempURL",
                                                 "Navi",       "AddSysMsgText", "AddHTML"};
    for (int i = 0; i < 6; ++i) {
        const std::string_view n = names[i];
        if (n.size() != name.size())
            continue;
        bool same = true;
        for (std::size_t c = 0; c < n.size() && same; ++c) {
            const auto lower = [](char ch) { return (ch >= 'A' && ch <= 'Z') ? char(ch - 'A' + 'a') : ch; };
            same = lower(n[c]) == lower(name[c]);
        }
        if (same)
            return i + 1;
    }
    return -1;
}

class DLumo {
public:
    virtual ~DLumo() = default;

    // The control's widget, to place and size inside the host.
    virtual QWidget* widget() = 0;

    // Offset of the inner window; applied at the next resize.
    virtual std::int32_t BoderWidth() const = 0;
    virtual void setBoderWidth(std::int32_t value) = 0;
    // Whether the browser's scroll bars show; applied at the next resize.
    virtual bool WithScroll() const = 0;
    virtual void setWithScroll(bool value) = 0;
    // Stored only.
    virtual std::string sTempURL() const = 0;
    virtual void setsTempURL(const std::string& value) = 0;

    // Navigates the browser to a URL or a local path.
    virtual void Navi(const std::string& url) = 0;
    // Both append an HTML fragment below the log, or hold it back until the page has loaded.
    virtual void AddSysMsgText(const std::string& sMsg) = 0;
    virtual void AddHTML(const std::string& sMsg) = 0;

    // What the log holds, read from the live page by the host (the page's own script stays off):
    // the body as HTML, or the text it shows. Fragments appended so far are in it; a held-back
    // one is not. Waits, pumping events, for a document and the answer; empty when neither comes
    // within timeoutMs or the control goes meanwhile.
    virtual std::optional<std::string> logHtml(int timeoutMs = kLogReadTimeoutMs) = 0;
    virtual std::optional<std::string> logText(int timeoutMs = kLogReadTimeoutMs) = 0;
    virtual LogCounts logCounts() const = 0;

    // IDispatch::Invoke: the members above by dispatch id.
    virtual DispResult invoke(int dispId, DispKind kind, const std::vector<DispValue>& args) = 0;

    // The clipboard of the host's desktop, where copy puts the selected text; without one the
    // toolkit's clipboard is used.
    virtual void setClipboardWriter(std::function<void(const std::string&)> writer) = 0;
};

} // namespace qzn::lumo
