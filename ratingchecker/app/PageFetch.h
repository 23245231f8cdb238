#pragma once
// The page request of the rating checker: an HTTP GET whose answer is awaited on the program's
// clock, up to 30 seconds, with the message loop running meanwhile. The transfer itself runs
// beside the loop (its own thread, its own real-time limit), so waiting never blocks the panel
// and a virtual clock in tests measures the 30 seconds as the program does.

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace qzn::rating {

// One GET under way.
class PageRequest {
public:
    virtual ~PageRequest() = default;
    // Waits up to realMs of real time for the answer; true once it is complete (or failed).
    virtual bool wait(int realMs) = 0;
    // The body as received (empty when the request failed).
    virtual std::string body() const = 0;
    // The answer's HTTP status; 0 when no whole answer came.
    virtual int status() const = 0;
};

// Starts a GET; null when no request can be made for the address.
using PageTransport = std::function<std::unique_ptr<PageRequest>(const std::string& url)>;
// The one place that picks the transport: libcurl unless one was set (tests); empty goes back.
void setPageTransport(PageTransport transport);
std::unique_ptr<PageRequest> startPageRequest(const std::string& url);

// True while a GET that fetchPage waits for has not come back (on the transfer's own time).
bool pageRequestUnderWay();

inline constexpr int kPageLimitSeconds = 30;
inline constexpr const char* kFetchingNotice = "正在读取信用评价信息地址";

// What a GET brought within its limit.
struct PageAnswer {
    bool requested = false; // false: no request could be made for the address
    bool answered = false;  // a whole answer came in time
    int status = 0;
    std::string text; // the body read as GBK
    bool ok() const { return answered && status >= 200 && status < 300; }
};
// Waits up to limitSeconds (whole seconds of the program's clock) with the message loop running;
// the status line shows kFetchingNotice meanwhile and is emptied after an answer.
PageAnswer fetchPage(const std::string& url, const std::function<void(const std::string&)>& setNotice,
                     int limitSeconds = kPageLimitSeconds);

// The body as GBK text; the empty text when no whole answer came within 30 seconds (whole
// seconds of the program's clock). The status line shows kFetchingNotice while it waits and
// is emptied after an answer. nullopt when no request could be made (the status untouched).
std::optional<std::string> fetchPageText(const std::string& url,
                                         const std::function<void(const std::string&)>& setNotice);

} // namespace qzn::rating
