#pragma once
// The rating checker in the demo (--rating): the local marketplace serving a folder of pages,
// the server settings that point the checker at it, the panel's start button pressed from
// outside, and the "rating" events of the transcript: one per finished lookup, with the
// buyer, the panel's two headers with their lines and whether the warning was given. With
// --fast the same lookups run in the demo's own process on the virtual clock.

#include "demo/Processes.h"
#include "platform/desktop/Types.h"

#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace qzn::fixture {
class MarketServer;
}
namespace qzn::html {
class WebPage;
}

namespace qzn::demo {

inline constexpr const char* kPanelCaption = "青禾宝->中差评工具";

// The local marketplace on a folder, and the settings of the program folder's "qzn.ini"
// (section "server": memberCard, marketHosts) that lead the rating checker to it.
class Marketplace {
public:
    Marketplace();
    ~Marketplace();
    // An error text, empty when the server runs and the settings are written.
    std::string start(const std::string& folder, const std::string& programFolder);
    std::string address() const;

private:
    std::unique_ptr<fixture::MarketServer> m_server;
};

// The readable lines the demo prints for a "rating" event.
std::string describeRatingEvent(const std::string& jsonLine);

// The panel of the rating checker on the desktop, its "启用" button pressed, and the panel shown
// and started; false when that did not come within the time.
bool startRatingChecker(int timeoutMs, const std::function<void(int)>& pump);
desktop::Hwnd findRatingPanel();

// New lines of a file that another program appends to.
class LineTail {
public:
    explicit LineTail(std::string path) : m_path(std::move(path)) {}
    std::vector<std::string> poll();

private:
    std::string m_path;
    std::size_t m_offset = 0;
};

// The event with its time "t" replaced.
std::string withTime(const std::string& jsonLine, long long t);

// The run of separate programs: the marketplace, the rating checker "qzn" started beside the
// assistant with its start button pressed, and the transcript gathered from the simulator's
// events and the checker's lookups.
class RatingRun {
public:
    // The checker is started as one of children, so that it ends with the demo.
    RatingRun(std::string demoFolder, std::string transcript, Children& children);
    ~RatingRun();
    // An error text, empty when the checker runs and has been started.
    std::string start(const std::string& bin, const std::string& market, const std::string& programFolder,
                      const std::function<void(int)>& pump);
    // The transcript's clock starts at that time (ms since the epoch): the simulator's start.
    // Until it is given, the clock starts when the checker has started.
    void clockFrom(long long epochMs) { m_startMs = epochMs; }
    // Appends the lookups finished since the last call to the transcript (the simulator appends
    // its own events there too).
    void poll();
    // Waits for the lookup of the last buyer (at most 30 s), then closes the checker.
    void finish(const std::function<void(int)>& pump);

private:
    std::string m_folder;
    std::string m_transcript;
    Children& m_children;
    Marketplace m_market;
    int m_pid = -1;
    long long m_startMs = 0;
    LineTail m_ratings;
    std::string m_lastOpened;
    std::set<std::string> m_rated; // buyers with a lookup since they last opened
};

bool isFolder(const std::string& path);

// The one-process run: the panel's part played on the demo's own hidden browser, as the panel
// would play it beside the chat windows. A chat that opens drops the lookup under way (the panel
// attaches the new chat) and, once the panel's reader would have read it, looks its buyer up
// unless that buyer was looked up last; a chat that closes moves the activation and drops the
// lookup under way. Finished lookups come out as "rating" lines. In full-automatic mode a close
// drops nothing here: the robot, in this same thread, pauses between its answer and the close,
// and would hold back a lookup that the panel, in a program of its own, finishes meanwhile.
//
// The marketplace's pages live in real time (their loads, their scripts' timers), so the virtual
// clock waits for them: it stands while a page loads or a request is under way, and while a
// lookup runs on a marketplace page it runs no faster than real time.
class FastRating {
public:
    FastRating(std::string seller, std::function<void(const std::string& jsonLine)> sendLine,
               std::function<long long()> now, bool closeDrops = true);
    ~FastRating();
    void onTranscriptLine(const std::string& jsonLine);
    // Nothing waits and nothing runs.
    bool idle() const;
    // The virtual clock must wait for real time: a page loads, a request is under way, or the
    // lookup under way has run as long on the clock as it has in real time.
    bool busy() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace qzn::demo
