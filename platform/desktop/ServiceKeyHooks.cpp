// The low-level keyboard hooks of the programs, and the key events that wait on them.

#include "platform/desktop/ServiceParts.h"

#include "platform/desktop/Keys.h"

#include <algorithm>

namespace qzn::desktop {

using namespace servicing;
using namespace wire;

namespace {

// Keeps the key record the in-process desktop makes of an event.
class KeyRecorder final : public DesktopObserver {
public:
    void onKey(const KeyEvent& e) override { last = e; }
    KeyEvent last;
};

} // namespace

DesktopService::Reply DesktopService::Request::keyEvent() {
    KeyJob job;
    job.from = self;
    job.fromId = requestId;
    job.asPid = asPid;
    job.vk = r.u32();
    job.scan = r.u32();
    job.flags = r.u32();
    job.extra = r.u64();
    if (!argsDone())
        return Reply::Malformed;
    service.m_keyJobs.push_back(std::move(job));
    if (service.m_keyJobs.size() == 1)
        service.runKeyJobs();
    return Reply::Later; // answered when the hooks have run
}

DesktopService::Reply DesktopService::Request::addHook() {
    if (!argsDone())
        return Reply::Malformed;
    const HookHandle handle = service.m_nextHook;
    service.m_nextHook += 2;
    service.m_hooks.insert(service.m_hooks.begin(), HookEntry{handle, self});
    w.u32(handle);
    return Reply::Now;
}

DesktopService::Reply DesktopService::Request::removeHook() {
    const HookHandle handle = r.u32();
    if (!argsDone())
        return Reply::Malformed;
    w.boolean(std::erase_if(service.m_hooks, [&](const HookEntry& h) {
                  return h.handle == handle && h.connection == self;
              }) > 0);
    return Reply::Now;
}

// The low-level keyboard hooks run one after the other, each in its own program; the first
// that answers non-zero keeps the key from every window. Then the key goes to the focus.
void DesktopService::runKeyJobs() {
    while (!m_keyJobs.empty()) {
        KeyJob& job = m_keyJobs.front();
        if (job.awaiting)
            return;
        if (!job.started) {
            job.started = true;
            job.chain = m_hooks;
        }
        while (job.next < job.chain.size()) {
            const HookEntry hook = job.chain[job.next++];
            const bool live = std::any_of(m_hooks.begin(), m_hooks.end(),
                                          [&](const HookEntry& h) { return h.handle == hook.handle; });
            if (!live || !m_connections.count(hook.connection))
                continue;
            const DesktopModel& model = m_desktop->model();
            const KeyStroke k = keyStroke(model, job.vk, job.flags);
            const std::uint32_t vk = k.vk;
            const Msg message = k.message;
            const std::uint32_t flags = k.hookFlags;
            // Every program with a key event in the queue waits for this hook.
            std::set<int> waiting;
            for (const KeyJob& queued : m_keyJobs)
                waiting.insert(queued.from);
            const bool partOfWait = waitsOn(hook.connection, waiting);
            const std::uint32_t callId = m_nextCall++;
            Pending p;
            p.from = 0;
            p.to = hook.connection;
            p.hook = true;
            p.since = Clock::now();
            p.deadline = p.since + std::chrono::milliseconds(kHookTimeoutMs);
            m_pending[callId] = p;
            job.awaiting = callId;
            Writer call;
            call.u32(hook.handle).i32(HC_ACTION).u64(message).u32(vk).u32(job.scan).u32(flags);
            call.u32(static_cast<std::uint32_t>(m_loop->nowMs())).u64(job.extra).boolean(partOfWait);
            sendFrame(hook.connection, FrameType::HookCall, callId, call);
            return;
        }
        finishKeyJob(false);
    }
}

void DesktopService::finishKeyJob(bool swallowed) {
    KeyJob job = std::move(m_keyJobs.front());
    m_keyJobs.pop_front();
    KeyRecorder recorder;
    recorder.last.vk = job.vk & 0xFF;
    recorder.last.scan = job.scan;
    recorder.last.up = (job.flags & KEYEVENTF_KEYUP) != 0;
    recorder.last.swallowed = swallowed;
    if (!swallowed) {
        m_desktop->setCurrentProcess(job.asPid);
        m_desktop->setObserver(&recorder);
        m_desktop->keybdEvent(job.vk, job.scan, job.flags, job.extra);
        m_desktop->setObserver(nullptr);
        m_loop->doEvents();
    }
    Writer w;
    w.boolean(recorder.last.swallowed).u32(recorder.last.target).u32(recorder.last.message);
    respond(job.from, job.fromId, w);
    if (swallowed)
        runKeyJobs();
}

} // namespace qzn::desktop
