// Sent messages carried to the program that owns the window and their answers carried back;
// the deadlines of the calls that have one.

#include "platform/desktop/ServiceParts.h"

#include <algorithm>

namespace qzn::desktop {

using namespace servicing;
using namespace wire;

LResult DesktopService::forward(Hwnd hwnd, Msg msg, WParam wParam, LParam lParam) {
    // The creating program runs WM_CREATE itself, before it shows the window.
    if (msg == WM_CREATE)
        return 0;
    const int host = hostOfWindow(hwnd);
    if (!host)
        return 0;
    Writer w;
    w.u32(hwnd).u32(msg).u64(wParam).i64(lParam);
    // A placement's WINDOWPOS travels by value.
    if ((msg == WM_WINDOWPOSCHANGING || msg == WM_WINDOWPOSCHANGED) && lParam) {
        const auto* pos = reinterpret_cast<const WindowPos*>(lParam);
        w.u32(pos->hwnd)
            .u32(pos->insertAfter)
            .i32(pos->x)
            .i32(pos->y)
            .i32(pos->cx)
            .i32(pos->cy)
            .u32(pos->flags);
    }
    sendFrame(host, msg == WM_DESTROY ? FrameType::Gone : FrameType::Deliver, 0, w);
    return 0;
}

DesktopService::Reply DesktopService::Request::send() {
    const Hwnd hwnd = r.u32();
    const Msg msg = r.u32();
    const WParam wParam = r.u64();
    const LParam lParam = r.i64();
    const auto carry = static_cast<Carry>(r.u8());
    const std::uint32_t flags = r.u32();
    std::string text;
    if (carry == Carry::Text)
        text = r.str();
    if (!argsDone())
        return Reply::Malformed;
    if (carry > Carry::Buffer || (carry == Carry::Buffer && wParam > kMaxBuffer)) {
        error = "bad carried message";
        return Reply::Malformed;
    }
    const WindowRecord* rec = model.window(hwnd);
    const int host = rec ? service.hostOfPid(rec->owner) : 0;
    if (!rec || !host) {
        w.u8(1).i64(0).str("");
        return Reply::Now;
    }
    bool hung = model.isHung(rec->owner);
    if (!hung && (flags & SMTO_ABORTIFHUNG))
        for (const auto& [id, p] : service.m_pending)
            if (p.to == host && Clock::now() - p.since > std::chrono::milliseconds(kNotAnsweringMs))
                hung = true;
    if (hung) {
        w.u8(2).i64(0).str("");
        return Reply::Now;
    }
    if (host == self) {
        w.u8(4).i64(0).str(""); // the caller's own window: it runs the procedure itself
        return Reply::Now;
    }
    const std::uint32_t callId = service.m_nextCall++;
    Pending p;
    p.from = self;
    p.fromId = requestId;
    p.to = host;
    p.carry = carry;
    p.since = Clock::now();
    service.m_pending[callId] = p;
    Writer call;
    call.u32(hwnd).u32(msg).u64(wParam).i64(lParam).u8(static_cast<std::uint8_t>(carry)).str(text);
    call.boolean(service.waitsOn(host, {self}));
    service.sendFrame(host, FrameType::Call, callId, call);
    return Reply::Later; // answered when the owner replies
}

bool DesktopService::handleCallReply(Connection& c, std::uint32_t callId, Reader& r, std::string& error) {
    const LResult result = r.i64();
    std::string bytes = r.str();
    if (!r.complete()) {
        error = "bad call reply";
        return false;
    }
    auto it = m_pending.find(callId);
    const int self = connectionId(c);
    // A late answer (its caller gave up or went) is dropped.
    if (it == m_pending.end() || it->second.to != self)
        return true;
    Pending p = it->second;
    m_pending.erase(it);
    if (p.hook) {
        if (!m_keyJobs.empty() && m_keyJobs.front().awaiting == callId) {
            m_keyJobs.front().awaiting = 0;
            if (result != 0)
                finishKeyJob(true);
            else
                runKeyJobs();
        }
        return true;
    }
    if (p.carry != Carry::Buffer)
        bytes.clear();
    Writer w;
    w.u8(0).i64(result).str(bytes);
    respond(p.from, p.fromId, w);
    return true;
}

bool DesktopService::waitsOn(int waiter, const std::set<int>& on) const {
    // Who waits on whom: a sender on the program it sent to; every program with a key event
    // in the queue on the program whose hook runs now.
    std::multimap<int, int> edges;
    for (const auto& [id, p] : m_pending)
        if (!p.hook && p.from)
            edges.emplace(p.from, p.to);
    if (!m_keyJobs.empty() && m_keyJobs.front().awaiting)
        if (auto it = m_pending.find(m_keyJobs.front().awaiting); it != m_pending.end())
            for (const KeyJob& job : m_keyJobs)
                edges.emplace(job.from, it->second.to);
    std::set<int> seen{waiter};
    std::vector<int> todo{waiter};
    while (!todo.empty()) {
        const int at = todo.back();
        todo.pop_back();
        if (on.count(at))
            return true;
        const auto [first, last] = edges.equal_range(at);
        for (auto it = first; it != last; ++it)
            if (seen.insert(it->second).second)
                todo.push_back(it->second);
    }
    return false;
}

int DesktopService::nextDeadlineMs() const {
    std::optional<Clock::time_point> first;
    for (const auto& [id, p] : m_pending)
        if (p.deadline && (!first || *p.deadline < *first))
            first = p.deadline;
    if (!first)
        return -1;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(*first - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(ms + 1, 0, 60000));
}

void DesktopService::expireDeadlines() {
    const auto now = Clock::now();
    std::vector<std::uint32_t> expired;
    for (const auto& [id, p] : m_pending)
        if (p.deadline && *p.deadline <= now)
            expired.push_back(id);
    for (std::uint32_t id : expired) {
        m_pending.erase(id);
        // A hook that does not answer in time is passed over.
        if (!m_keyJobs.empty() && m_keyJobs.front().awaiting == id) {
            m_keyJobs.front().awaiting = 0;
            runKeyJobs();
        }
    }
}

} // namespace qzn::desktop
