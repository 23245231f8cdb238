/*
 * Fetches a URL with HTTP GET through libcurl while the program's message loop keeps running, so a
 * call looks synchronous to its caller. Each hop of a redirect chain is its own curl transfer,
 * driven in short poll rounds by runHop. Its headers and body arrive through callbacks into a Hop,
 * and one TransferWatch spanning all hops ends a transfer that stalls or runs below a speed floor.
 * The deadline is in real time, while stall and speed use the loop's clock. httpGet keeps the body
 * in memory; downloadFile writes a .part file beside the target and renames it into place on
 * success.
 */
#include "platform/net/Http.h"
#include "platform/net/Url.h"

#include "platform/loop/Loop.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <curl/curl.h>
#include <deque>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <optional>
#include <unistd.h>

namespace qzn::net {

namespace {

using Clock = std::chrono::steady_clock;

// call_once makes curl's global set-up run once per process, even when several threads start a
// request together.
void globalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Used for case-insensitive header names and content types.
std::string lower(std::string s) {
    for (auto& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Strips CR, LF, space and tab from the end but only space and tab from the start, which covers a
// raw header line with its line ending.
std::string trim(std::string s) {
    while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == ' ' || s.back() == '\t'))
        s.pop_back();
    std::size_t b = 0;
    while (b < s.size() && (s[b] == ' ' || s[b] == '\t'))
        ++b;
    return s.substr(b);
}

// Example: "text/html; Charset=\"UTF-8\"" is lowered, the text after "charset=" is cut at ';', and
// the quotes are dropped, giving "utf-8". The result is always lower case; it is empty when there
// is no charset.
std::string charsetOf(const std::string& contentType) {
    auto t = lower(contentType);
    auto p = t.find("charset=");
    if (p == std::string::npos)
        return {};
    auto v = t.substr(p + 8);
    v = v.substr(0, v.find(';'));
    std::string out;
    for (char c : v)
        if (c != '"' && c != '\'' && c != ' ')
            out += c;
    return out;
}

// One response of a transfer (one hop of a redirect chain), fed by curl's callbacks.
struct Hop {
    // 0 until a status line has been parsed; runHop overwrites it with curl's code when the hop
    // completes.
    int status = 0;
    std::vector<std::pair<std::string, std::string>> headers;
    bool headersDone = false;
    std::string body;          // kept in memory when no file is given
    std::FILE* file = nullptr; // else the body goes here (only for the final, non-redirect hop)
    bool writeFailed = false;
    std::int64_t received = 0;
    std::int64_t headerBytes = 0;
    // -1 means no limit; redirect bodies never count toward it.
    std::int64_t limit = -1; // a body that would grow beyond this stops the transfer
    bool overLimit = false;

    // 304 carries no new location, so it is treated as a final answer rather than a hop.
    bool isRedirect() const { return status >= 300 && status < 400 && status != 304; }
};

// curl calls this once per header line, status lines included; returning the full size tells curl
// the line was taken.
std::size_t onHeader(char* data, std::size_t size, std::size_t n, void* user) {
    auto* hop = static_cast<Hop*>(user);
    hop->headerBytes += static_cast<std::int64_t>(size * n);
    std::string line(data, size * n);
    if (line.rfind("HTTP/", 0) == 0) {
        // A new status line (after an interim 1xx answer) starts the headers afresh.
        hop->headers.clear();
        hop->headersDone = false;
        auto sp = line.find(' ');
        // The number after the first space: "HTTP/1.1 200 OK" gives 200 and "HTTP/2 301" gives
        // 301; a line without a space gives 0.
        hop->status = sp == std::string::npos ? 0 : std::atoi(line.c_str() + sp + 1);
        return size * n;
    }
    auto t = trim(line);
    if (t.empty()) {
        // The blank line after a 1xx answer leaves headersDone false, so onRound waits for the
        // final response's headers.
        hop->headersDone = hop->status >= 200;
        return size * n;
    }
    auto colon = t.find(':');
    // Lines without a colon, such as folded continuations, are dropped.
    if (colon != std::string::npos)
        hop->headers.emplace_back(trim(t.substr(0, colon)), trim(t.substr(colon + 1)));
    return size * n;
}

std::size_t onBody(char* data, std::size_t size, std::size_t n, void* user) {
    auto* hop = static_cast<Hop*>(user);
    auto bytes = size * n;
    // Example: with limit 1000 and 900 bytes received, a chunk of 200 is refused whole, so the
    // file never holds a partial chunk past the limit.
    if (hop->limit >= 0 && !hop->isRedirect() &&
        hop->received + static_cast<std::int64_t>(bytes) > hop->limit) {
        hop->overLimit = true;
        // Returning fewer bytes than offered makes curl end the transfer with a write error.
        return 0; // stops the transfer before a byte beyond the limit is written
    }
    if (hop->file && !hop->isRedirect()) {
        if (std::fwrite(data, 1, bytes, hop->file) != bytes) {
            hop->writeFailed = true;
            return 0; // stops the transfer
        }
    } else if (!hop->isRedirect()) {
        hop->body.append(data, bytes);
    }
    hop->received += static_cast<std::int64_t>(bytes);
    return bytes;
}

// First match, compared case-insensitively; a missing header and an empty value both give "".
std::string headerValue(const Hop& hop, const std::string& name) {
    for (const auto& [k, v] : hop.headers)
        if (lower(k) == lower(name))
            return v;
    return {};
}

enum class Outcome { Done, Failed, TimedOut, Cancelled, Stalled, TooSlow, Stopped };

// The speed floor of a transfer: what arrived by when, over the last window.
class SpeedFloor {
public:
    // Starts with (start, 0) so the first window measures from the transfer's start.
    SpeedFloor(const HttpOptions& options, std::int64_t startMs)
        : m_bytesPerSec(options.minBytesPerSec), m_windowMs(options.minSpeedWindowMs), m_startMs(startMs) {
        m_seen.emplace_back(startMs, 0);
    }
    // Notes the bytes received so far.
    void note(std::int64_t nowMs, std::int64_t received) {
        // Only changes are recorded, so a long silence leaves one old entry rather than many.
        if (received != m_seen.back().second)
            m_seen.emplace_back(nowMs, received);
        // The front stays the last note at or before the window's start: the count there.
        while (m_seen.size() > 1 && m_seen[1].first <= nowMs - m_windowMs)
            m_seen.pop_front();
    }
    // True when the last window brought too few.
    bool tooSlow(std::int64_t nowMs) const {
        // No verdict until a full window has passed since the start, and none when either setting
        // is 0 or negative.
        if (m_bytesPerSec <= 0 || m_windowMs <= 0 || nowMs - m_startMs < m_windowMs)
            return false;
        // Compares bytes per window without dividing. With 1000 bytes a second over 10000 ms the
        // window needs 10000 bytes, so 9999 is too slow.
        return (m_seen.back().second - m_seen.front().second) * 1000 <
               static_cast<std::int64_t>(m_bytesPerSec) * m_windowMs;
    }

private:
    int m_bytesPerSec;
    int m_windowMs;
    std::int64_t m_startMs;
    std::deque<std::pair<std::int64_t, std::int64_t>> m_seen; // (ms, bytes so far)
};

// The stall time and the speed floor of a whole transfer, its hops and their headers included:
// redirects that each trickle a little cannot start either afresh.
class TransferWatch {
public:
    // The stall clock starts when the watch is built, before the first hop connects.
    explicit TransferWatch(const HttpOptions& options)
        : m_stallMs(options.stallMs), m_lastActivityMs(qzn::loop::nowMs()),
          m_floor(options, m_lastActivityMs) {}
    // Notes what the hop under way has received so far (a header or a byte counts); the reason
    // to end the transfer, none while it may go on.
    std::optional<Outcome> check(std::int64_t hopBytes) {
        // A stall is declared only when nothing new arrived since the last check. With stallMs
        // 30000 and last activity at 1000, a silent check at 31000 ends the transfer; stallMs 0 or
        // below disables it.
        const std::int64_t now = qzn::loop::nowMs();
        if (!note(m_earlier + hopBytes, now) && m_stallMs > 0 && now - m_lastActivityMs >= m_stallMs)
            return Outcome::Stalled;
        if (m_floor.tooSlow(now))
            return Outcome::TooSlow;
        return std::nullopt;
    }
    // A hop has ended: what it received (its last bytes too) counts on for the hops after it.
    void hopEnded(std::int64_t hopBytes) {
        // Keeps the running total rising across hops, so the next hop's own count starting again
        // at 0 does not look like lost progress.
        m_earlier += hopBytes;
        note(m_earlier, qzn::loop::nowMs());
    }

private:
    // True when something came since the last note.
    bool note(std::int64_t seen, std::int64_t now) {
        // The floor is noted even when nothing changed, so its window keeps sliding forward.
        m_floor.note(now, seen);
        if (seen == m_seen)
            return false;
        m_seen = seen;
        m_lastActivityMs = now;
        return true;
    }

    int m_stallMs;
    std::int64_t m_earlier = 0; // received by the hops that have ended
    std::int64_t m_seen = 0;    // received by the whole transfer so far
    std::int64_t m_lastActivityMs;
    SpeedFloor m_floor;
};

struct HopResult {
    Outcome outcome = Outcome::Failed;
    CURLcode code = CURLE_OK;
    std::string error;
    std::string redirectUrl;
    std::string effectiveUrl;
};

// Runs one request to its end while the message loop keeps running. onRound is called after
// every round of curl's work, with the hop as it stands; false from it stops the request.
HopResult runHop(const std::string& url, Hop& hop, const HttpOptions& options, Clock::time_point deadline,
                 TransferWatch& watch, const std::function<bool(const Hop&)>& onRound) {
    HopResult result;
    CURL* easy = curl_easy_init();
    CURLM* multi = curl_multi_init();
    // Either handle failing leaves the default Failed outcome with a fixed text.
    if (!easy || !multi) {
        if (easy)
            curl_easy_cleanup(easy);
        if (multi)
            curl_multi_cleanup(multi);
        result.error = "the HTTP library could not start";
        return result;
    }
    char errbuf[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    // Redirects are not followed by curl, so each hop passes through the watch, the limit and the
    // callbacks of its caller.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps curl from using signals, which a program with other threads cannot share.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &hop);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &hop);
    // An empty list accepts every encoding curl supports and has it decode the body, so callbacks
    // see plain bytes.
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    // Set on every hop's new handle, so a redirect to another scheme fails rather than being
    // fetched.
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_multi_add_handle(multi, easy);

    bool finished = false;
    while (true) {
        int running = 0;
        // Does whatever work is ready without blocking; the loop below decides when to return.
        curl_multi_perform(multi, &running);
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
            if (msg->msg == CURLMSG_DONE) {
                finished = true;
                result.code = msg->data.result;
            }
        }
        // Checked before finished, so a stop requested on the last round wins over completion.
        if (onRound && !onRound(hop)) {
            finished = false;
            result.outcome = Outcome::Stopped;
            break;
        }
        if (finished)
            break;
        if (options.cancel.isCancelled()) {
            result.outcome = Outcome::Cancelled;
            break;
        }
        // Header bytes count too, so a hop that is still sending headers is not taken for a stall.
        if (const auto ended = watch.check(hop.headerBytes + hop.received)) {
            result.outcome = *ended;
            break;
        }
        auto now = Clock::now();
        if (now >= deadline) {
            result.outcome = Outcome::TimedOut;
            break;
        }
        auto leftMs = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
        // Waits no longer than the time left or the pump interval; a negative interval gives 0,
        // which polls without waiting.
        int wait = static_cast<int>(std::min<long long>(leftMs, std::max(0, options.pumpIntervalMs)));
        curl_multi_poll(multi, nullptr, 0, wait, nullptr);
        // Lets the program's events run between rounds; a handler run here can set the cancel flag
        // seen on the next round.
        qzn::loop::doEvents();
    }
    if (finished) {
        if (result.code == CURLE_OK) {
            result.outcome = Outcome::Done;
            long status = 0;
            // curl's own code replaces the one parsed from the status line.
            curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
            hop.status = static_cast<int>(status);
            char* redirect = nullptr;
            // curl still resolves the Location target though it does not follow it; the caller
            // decides.
            curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &redirect);
            if (redirect)
                result.redirectUrl = redirect;
        } else {
            result.outcome = Outcome::Failed;
            // curl's detailed message is preferred; the generic text for the code is the fallback.
            result.error = errbuf[0] ? errbuf : curl_easy_strerror(result.code);
        }
    }
    // Called on every outcome, so a failed hop's bytes still count for the watch.
    watch.hopEnded(hop.headerBytes + hop.received);
    char* effective = nullptr;
    curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effective);
    result.effectiveUrl = effective ? effective : url;
    curl_multi_remove_handle(multi, easy);
    curl_easy_cleanup(easy);
    curl_multi_cleanup(multi);
    return result;
}

// A new file of the name, open for writing: whatever the name held goes first (a file left
// behind, a link, which is removed, never followed), and the file is created afresh, so no
// write can reach another file through the name.
std::FILE* createFresh(const std::string& path) {
    ::unlink(path.c_str());
    // O_EXCL with O_NOFOLLOW makes the open fail, rather than write elsewhere, when something took
    // the name after the unlink. The mode is reduced by the umask.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        return nullptr;
    std::FILE* file = ::fdopen(fd, "wb");
    // The descriptor is closed here only when fdopen could not take it over.
    if (!file)
        ::close(fd);
    return file;
}

// Calls an optional event only when it is set.
void emit(const std::function<void()>& f) {
    if (f)
        f();
}

} // namespace

HttpResponse httpGet(const std::string& url, const HttpOptions& options) {
    globalInit();
    HttpResponse response;
    // One deadline for all hops; 0 or below makes it due at once, so the first round ends with a
    // time-out unless the transfer finished in it.
    auto deadline = Clock::now() + std::chrono::milliseconds(std::max(0, options.deadlineMs));
    std::string current = url;
    TransferWatch watch(options);
    for (int hops = 0;; ++hops) {
        Hop hop;
        auto r = runHop(current, hop, options, deadline, watch, {});
        response.finalUrl = r.effectiveUrl;
        if (r.outcome != Outcome::Done) {
            // Stall and speed-floor ends also count as time-outs, each with its own message.
            response.timedOut = r.outcome == Outcome::TimedOut || r.outcome == Outcome::Stalled ||
                                r.outcome == Outcome::TooSlow;
            response.cancelled = r.outcome == Outcome::Cancelled;
            response.error = r.outcome == Outcome::Stalled   ? "nothing received in time"
                             : r.outcome == Outcome::TooSlow ? "received too slowly"
                             : response.timedOut             ? "no complete response in time"
                             : response.cancelled            ? "cancelled"
                                                             : r.error;
            return response;
        }
        // A redirect without a target, or with following turned off, is returned as the final
        // response with its 3xx status.
        if (options.followRedirects && hop.isRedirect() && !r.redirectUrl.empty()) {
            // hops counts redirects already followed: with maxRedirects 2, hops 0 and 1 follow and
            // a third redirect fails; with 0 the first one fails.
            if (hops >= options.maxRedirects) {
                response.error = "too many redirects";
                return response;
            }
            current = r.redirectUrl;
            continue;
        }
        response.complete = true;
        response.status = hop.status;
        response.body = std::move(hop.body);
        response.headers = std::move(hop.headers);
        // A scratch Hop, so headerValue can be reused on the moved headers.
        Hop tmp;
        tmp.headers = response.headers;
        response.contentType = headerValue(tmp, "Content-Type");
        response.charset = charsetOf(response.contentType);
        return response;
    }
}

DownloadResult downloadFile(const std::string& url, const std::string& localFile,
                            const DownloadEvents& events, const HttpOptions& options) {
    globalInit();
    using Failure = DownloadResult::Failure;
    DownloadResult result;
    result.localFile = localFile;
    namespace fs = std::filesystem;
    const fs::path target(localFile);
    // Everything is written to "<target>.part"; the target is touched only by the final rename.
    const fs::path part = target.string() + ".part";

    std::FILE* file = nullptr;
    // True when everything written reached the file.
    auto closeFile = [&] {
        // Buffered data is written at fclose, so a full disk can show up only here.
        const bool closed = !file || std::fclose(file) == 0;
        file = nullptr;
        return closed;
    };
    auto removePart = [&] {
        closeFile();
        std::error_code ec;
        fs::remove(part, ec);
    };
    // Every failure closes and removes the part file before the error event, so no partial file
    // stays behind.
    auto fail = [&](Failure failure, int code, const std::string& text) {
        result.failure = failure;
        result.errorCode = code;
        result.errorText = text;
        removePart();
        if (events.error)
            events.error(code, text);
        return result;
    };

    emit(events.started);
    // One file serves every hop; onBody never writes redirect bodies, so only the final hop's body
    // lands in it.
    file = createFresh(part.string());
    if (!file)
        return fail(Failure::CannotWrite, SaveFailed, "cannot write " + part.string());
    auto deadline = Clock::now() + std::chrono::milliseconds(std::max(0, options.deadlineMs));
    std::string current = url;
    TransferWatch watch(options);
    for (int hops = 0;; ++hops) {
        if (events.connecting)
            events.connecting(hostOf(current));
        Hop hop;
        hop.file = file;
        hop.limit = options.maxBytes;
        bool announced = false;
        std::int64_t total = -1;
        std::int64_t reported = -1;
        auto onRound = [&](const Hop& h) {
            // Rounds before the final response's headers, and redirect hops, report nothing.
            if (!h.headersDone || h.isRedirect())
                return true;
            if (!announced) {
                announced = true;
                if (events.mimeType)
                    events.mimeType(headerValue(h, "Content-Type"));
                auto length = headerValue(h, "Content-Length");
                // Content-Length is trusted only below status 300; an unparsable value leaves the
                // size unknown at -1.
                if (!length.empty() && h.status < 300) {
                    try {
                        total = std::stoll(length);
                    } catch (...) {
                        total = -1;
                    }
                    if (total >= 0 && events.sizeKnown)
                        events.sizeKnown(total);
                }
                // Recorded even when unknown, as -1, for the too-large message.
                result.announced = total;
                // Refused before the body comes.
                if (hop.limit >= 0 && total > hop.limit)
                    return false;
            }
            // Progress is reported only when the count changed since the last report.
            if (h.received != reported && h.status < 300) {
                reported = h.received;
                if (events.progress)
                    events.progress(h.received, total);
            }
            return true;
        };
        auto r = runHop(current, hop, options, deadline, watch, onRound);
        if (r.outcome == Outcome::Cancelled) {
            removePart();
            result.cancelled = true;
            emit(events.cancelled);
            return result;
        }
        // Both a refusal on the announced size and a body that outgrew the limit end as TooLarge.
        // With limit 1000 and 5000 announced, the text reads "5000 bytes are more than the limit
        // of 1000 bytes"; with no size it reads "more than 1000 bytes".
        if (r.outcome == Outcome::Stopped || hop.overLimit) {
            result.limit = hop.limit;
            return fail(Failure::TooLarge, NotDownloadable,
                        (result.announced >= 0 ? std::to_string(result.announced) + " bytes"
                                               : "more than " + std::to_string(hop.limit) + " bytes") +
                            " are more than the limit of " + std::to_string(hop.limit) + " bytes");
        }
        // Comes after the limit check, since both cases make onBody return 0.
        if (hop.writeFailed)
            return fail(Failure::CannotWrite, SaveFailed, "cannot write " + part.string());
        // Seconds in the message are whole: stallMs 2500 reads as 2.
        if (r.outcome == Outcome::Stalled)
            return fail(Failure::Stalled, NoBytes,
                        "nothing received for " + std::to_string(options.stallMs / 1000) + " seconds");
        if (r.outcome == Outcome::TooSlow)
            return fail(Failure::TooSlow, NoBytes,
                        "less than " + std::to_string(options.minBytesPerSec) + " bytes a second for " +
                            std::to_string(options.minSpeedWindowMs / 1000) + " seconds");
        if (r.outcome == Outcome::TimedOut)
            return fail(Failure::TimedOut, UnknownError, "no complete response in time");
        if (r.outcome == Outcome::Failed) {
            result.transportCode = static_cast<int>(r.code);
            // curl reports this code when the server closed without sending any response.
            if (r.code == CURLE_GOT_NOTHING)
                return fail(Failure::NoBytes, NoBytes, r.error);
            return fail(Failure::Transport, UnknownError, r.error);
        }
        // Set for redirect hops too, so a later failure still carries the last status seen.
        result.status = hop.status;
        if (hop.isRedirect()) {
            if (r.redirectUrl.empty())
                return fail(Failure::Redirect, RedirectFailed, "redirect without a target");
            if (hops >= options.maxRedirects)
                return fail(Failure::Redirect, RedirectFailed, "too many redirects");
            current = r.redirectUrl;
            if (events.redirected)
                events.redirected(current);
            continue;
        }
        // A 304 passes this check with an empty body and then fails below as NoBytes.
        if (hop.status >= 400 || hop.status < 200)
            return fail(Failure::Status, NotDownloadable, "HTTP status " + std::to_string(hop.status));
        if (hop.received == 0)
            return fail(Failure::NoBytes, NoBytes, "the server sent no bytes");
        // Closed before the rename, so buffered data is flushed and a write error is caught first.
        if (!closeFile())
            return fail(Failure::CannotWrite, SaveFailed, "cannot write " + part.string());
        std::error_code ec;
        // Moves the finished file onto the target name.
        fs::rename(part, target, ec);
        if (ec)
            return fail(Failure::CannotWrite, SaveFailed, "cannot put the file in place: " + ec.message());
        result.ok = true;
        result.bytes = hop.received;
        if (events.finished)
            events.finished(result.bytes, localFile);
        return result;
    }
}

// A download with default options apart from the deadline, no events, and only success reported.
bool downloadToFile(const std::string& url, const std::string& localFile, int deadlineMs) {
    HttpOptions options;
    options.deadlineMs = deadlineMs;
    return downloadFile(url, localFile, {}, options).ok;
}

} // namespace qzn::net
