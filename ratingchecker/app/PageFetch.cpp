/*
 * Fetches a page by HTTP GET. The request comes either from a transport set in setPageTransport or
 * from a CurlRequest, whose own thread does the transfer. fetchPage stays on the loop's thread: it
 * pumps the message loop, checks the limit on loop::nowMs, and polls the request for 1 ms of real
 * time on each pass. While it waits, the request sits in a process-wide list so that
 * pageRequestUnderWay can see it. Results pass from the worker thread under a mutex and condition
 * variable, and destroying a request cancels it and joins its thread.
 */
#include "ratingchecker/app/PageFetch.h"

#include "platform/loop/Loop.h"
#include "platform/net/Http.h"
#include "platform/text/Gbk.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace qzn::rating {

namespace {

// The transfer's thread has no message loop of its own: its pumping does nothing.
class NoLoop final : public loop::Loop {
public:
    // Its clock always reads 0, and posts and timers are dropped.
    std::int64_t nowMs() const override { return 0; }
    loop::LocalTime localNow() const override { return {}; }
    std::int64_t epochMs() const override { return 0; }
    void post(std::function<void()>) override {}
    loop::TimerId startTimer(int, std::function<void()>, bool) override { return 0; }
    void killTimer(loop::TimerId) override {}
    void doEvents() override {}
    void waitPumping(int) override {}
    void sleepNoPump(int) override {}
};

class CurlRequest final : public PageRequest {
public:
    explicit CurlRequest(std::string url) {
        // The lambda uses this request's members, so the destructor must join the thread before
        // those members go away.
        m_thread = std::thread([this, url = std::move(url)] {
            NoLoop none;
            loop::ScopedLoop scoped(none);
            net::HttpOptions options;
            // A little beyond the caller's own limit, which is counted on its clock.
            options.deadlineMs = (kPageLimitSeconds + 5) * 1000;
            options.cancel = m_cancel;
            net::HttpResponse response = net::httpGet(url, options);
            std::lock_guard lock(m_mutex);
            // An incomplete transfer keeps no partial body and reports status 0, which the header
            // defines as no answer.
            m_body = response.complete ? std::move(response.body) : std::string();
            m_status = response.complete ? response.status : 0;
            // The flag is set under the lock before the notify, so the predicate in wait cannot
            // miss it.
            m_done = true;
            m_cv.notify_all();
        });
    }
    // If the request is destroyed before its answer arrives, the cancel token is signalled first,
    // and then the destructor blocks until the transfer thread returns.
    ~CurlRequest() override {
        m_cancel.cancel();
        m_thread.join();
    }
    // wait(0) only tests m_done. It keeps returning true once the request is done.
    bool wait(int realMs) override {
        std::unique_lock lock(m_mutex);
        return m_cv.wait_for(lock, std::chrono::milliseconds(realMs), [this] { return m_done; });
    }
    std::string body() const override {
        std::lock_guard lock(m_mutex);
        return m_body;
    }
    int status() const override {
        std::lock_guard lock(m_mutex);
        return m_status;
    }

private:
    net::CancelToken m_cancel;
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_done = false;
    std::string m_body;
    int m_status = 0;
    std::thread m_thread;
};

PageTransport& transport() {
    static PageTransport t;
    return t;
}

// The requests fetchPage waits for, on the loop's thread.
std::vector<PageRequest*>& waiting() {
    static std::vector<PageRequest*> w;
    return w;
}

// The request is registered for fetchPage's scope and removed on every return, including a
// timeout.
struct Waiting {
    PageRequest* request;
    explicit Waiting(PageRequest* r) : request(r) { waiting().push_back(r); }
    ~Waiting() { std::erase(waiting(), request); }
};

} // namespace

void setPageTransport(PageTransport t) {
    transport() = std::move(t);
}

bool pageRequestUnderWay() {
    for (PageRequest* r : waiting())
        if (!r->wait(0))
            return true;
    return false;
}

// A set transport receives every address, whatever its scheme. The default refuses any address
// other than http or https and returns null, which leaves answer.requested false.
std::unique_ptr<PageRequest> startPageRequest(const std::string& url) {
    if (transport())
        return transport()(url);
    if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0)
        return nullptr;
    return std::make_unique<CurlRequest>(url);
}

PageAnswer fetchPage(const std::string& url, const std::function<void(const std::string&)>& setNotice,
                     int limitSeconds) {
    PageAnswer answer;
    std::unique_ptr<PageRequest> request = startPageRequest(url);
    if (!request)
        return answer;
    answer.requested = true;
    const Waiting underWay(request.get());
    const std::int64_t start = loop::nowMs();
    if (setNotice)
        setNotice(kFetchingNotice);
    for (;;) {
        loop::waitPumping(1);
        // The limit first: an answer that comes at the very instant of the limit is too late.
        if ((loop::nowMs() - start) / 1000 > limitSeconds)
            return answer;
        // Real time passes for the transfer while the clock moves on, even a virtual one.
        if (request->wait(1))
            break;
    }
    answer.status = request->status();
    // A completed transfer with any status counts as answered. ok() then decides whether the
    // status is a 2xx.
    answer.answered = answer.status != 0;
    answer.text = text::fromGbk(request->body());
    if (setNotice)
        setNotice("");
    return answer;
}

std::optional<std::string> fetchPageText(const std::string& url,
                                         const std::function<void(const std::string&)>& setNotice) {
    // After a timeout the text is still the default empty string, which is why the result is empty
    // text rather than nullopt.
    PageAnswer answer = fetchPage(url, setNotice);
    if (!answer.requested)
        return std::nullopt;
    return std::move(answer.text);
}

} // namespace qzn::rating
