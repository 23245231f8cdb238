#pragma once
// HTTP for the programs: a GET that gives back the body, and a download to a file with the
// events of a download control. Both look synchronous to the caller and keep the program alive
// meanwhile: the transfer runs on the calling thread with curl's multi interface, and between
// rounds of at most `pumpIntervalMs` of socket waiting the message loop of this thread runs
// (qzn::loop::doEvents), so timers, clicks and notices are handled while a request waits, and a
// handler may cancel it. The deadline counts real time: it bounds a real transfer, which a
// virtual clock cannot speed up.
//
// Addresses are used exactly as given: query values must already be percent-encoded by the
// caller, and nothing is encoded again.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qzn::net {

// Shared between the one who starts a transfer and whoever may stop it (a button, a timer).
class CancelToken {
public:
    CancelToken() : m_flag(std::make_shared<std::atomic<bool>>(false)) {}
    void cancel() const { m_flag->store(true); }
    bool isCancelled() const { return m_flag->load(); }

private:
    std::shared_ptr<std::atomic<bool>> m_flag;
};

struct HttpOptions {
    int deadlineMs = 30000;  // the whole transfer, redirects included
    int pumpIntervalMs = 10; // longest socket wait between two runs of the message loop
    bool followRedirects = true;
    int maxRedirects = 10;
    CancelToken cancel;
    // A request that receives nothing (neither header nor byte) for this long ends as stalled;
    // 0: never. It counts on the loop's clock (real time in the programs), so a test can let the
    // time pass on a virtual one. It holds over the whole transfer: a redirect does not start it
    // afresh.
    int stallMs = 0;
    // A request that received less than minBytesPerSec on average over the last minSpeedWindowMs
    // (a header or a byte counts) ends as too slow, once it has run that long; 0 in either: no
    // floor. On the loop's clock, and over the whole transfer with its redirects, as stallMs.
    int minBytesPerSec = 0;
    int minSpeedWindowMs = 0;
    // Downloads only: a body larger than this is refused, by the size the server announces or
    // as it grows, before a byte beyond it is written; -1: no limit.
    std::int64_t maxBytes = -1;
};

struct HttpResponse {
    bool complete = false; // a whole response arrived (whatever its status)
    int status = 0;
    std::string body;        // the bytes as received
    std::string contentType; // the Content-Type header's value
    std::string charset;     // its charset, lower-case; empty when it names none
    std::vector<std::pair<std::string, std::string>> headers; // of the last response
    std::string finalUrl;                                     // after redirects
    bool timedOut = false;
    bool cancelled = false;
    std::string error; // why no whole response came; empty when complete
};

HttpResponse httpGet(const std::string& url, const HttpOptions& options = {});

// What a download reports, in this order: started, connecting (then redirected and connecting
// again for each redirect),
// mimeType, sizeKnown (only when the server names the size), progress (as bytes arrive),
// then exactly one of finished, error or cancelled.
struct DownloadEvents {
    std::function<void()> started;
    std::function<void(const std::string& host)> connecting;
    std::function<void(const std::string& url)> redirected;
    std::function<void(const std::string& mimeType)> mimeType;
    std::function<void(std::int64_t bytes)> sizeKnown;
    std::function<void(std::int64_t done, std::int64_t total)> progress; // total -1 when unknown
    std::function<void(int code, const std::string& text)> error;
    std::function<void(std::int64_t bytes, const std::string& localFile)> finished;
    std::function<void()> cancelled;
};

// Error codes of a download, as the updater names them.
enum DownloadError {
    NotDownloadable = 1, // the server refused the file (an error status), or it is too large
    RedirectFailed = 2,  // too many or broken redirects
    NoBytes =
        3, // the server sent nothing, nothing more for the stall time, or too little for the speed floor
    SaveFailed = 4,    // the file could not be written or put in place
    UnknownError = 99, // anything else: no connection, time-out
};

struct DownloadResult {
    // What went wrong, for a text of the caller's own.
    enum class Failure {
        None,
        CannotWrite, // the file could not be written or put in place
        Transport,   // no connection, a broken transfer (transportCode tells which)
        Status,      // an error status (in status)
        Redirect,    // too many redirects, or one without a target
        NoBytes,     // an empty body
        Stalled,     // nothing received for stallMs
        TooSlow,     // less than minBytesPerSec over minSpeedWindowMs
        TimedOut,    // the deadline passed
        TooLarge,    // larger than maxBytes (in limit)
    };
    bool ok = false;
    bool cancelled = false;
    std::int64_t bytes = 0;
    std::string localFile;
    int errorCode = 0;
    std::string errorText;
    int status = 0;
    Failure failure = Failure::None;
    std::int64_t announced = -1; // the size the server named; -1 when it named none
    std::int64_t limit = -1;     // TooLarge: maxBytes
    int transportCode = 0;       // Transport: the HTTP library's error number
};

// Downloads url into localFile. The bytes go to a temporary file beside it (localFile followed
// by ".part", created afresh: what held that name is removed, a link there never followed),
// which is renamed to localFile only when the whole body has arrived; on error or cancel nothing
// is left behind and an existing localFile stays as it was.
DownloadResult downloadFile(const std::string& url, const std::string& localFile,
                            const DownloadEvents& events = {}, const HttpOptions& options = {});

// downloadToFile of the programs: true when the file arrived with a success status.
bool downloadToFile(const std::string& url, const std::string& localFile, int deadlineMs = 30000);

} // namespace qzn::net
