#pragma once
// A program on the shared desktop for the service's tests: its own thread, loop and
// connection; it handles what the service sends until paused, and runs tasks on its thread.

#include "platform/desktop/DesktopService.h"
#include "platform/desktop/RemoteDesktop.h"
#include "platform/loop/VirtualLoop.h"

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace qzn::desktop::testing {

class ServicePeer {
public:
    ServicePeer(const std::string& address, const std::string& exeName) {
        std::promise<bool> connected;
        auto ready = connected.get_future();
        m_thread = std::thread([this, address, exeName, &connected] {
            loop::VirtualLoop loop;
            loop::ScopedLoop scoped(loop);
            std::string error;
            m_desktop = RemoteDesktop::connect(address, exeName, &error);
            connected.set_value(m_desktop != nullptr);
            while (!m_stop) {
                if (!m_paused && m_desktop)
                    m_desktop->processIncoming(5);
                else
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                loop.doEvents();
                runTasks();
            }
            m_desktop.reset();
        });
        m_connected = ready.get();
    }
    ~ServicePeer() {
        m_stop = true;
        m_thread.join();
    }

    bool connected() const { return m_connected; }
    // Runs fn on the peer's thread and gives its result.
    template <typename Fn> auto call(Fn fn) -> decltype(fn(std::declval<RemoteDesktop&>())) {
        using R = decltype(fn(std::declval<RemoteDesktop&>()));
        auto task = std::make_shared<std::packaged_task<R()>>([this, fn] { return fn(*m_desktop); });
        auto result = task->get_future();
        {
            std::lock_guard lock(m_mutex);
            m_tasks.push_back([task] { (*task)(); });
        }
        return result.get();
    }
    // Starts fn on the peer's thread without waiting for it.
    template <typename Fn> auto start(Fn fn) -> std::future<decltype(fn(std::declval<RemoteDesktop&>()))> {
        using R = decltype(fn(std::declval<RemoteDesktop&>()));
        auto task = std::make_shared<std::packaged_task<R()>>([this, fn] { return fn(*m_desktop); });
        auto result = task->get_future();
        std::lock_guard lock(m_mutex);
        m_tasks.push_back([task] { (*task)(); });
        return result;
    }
    // A paused peer reads nothing: it answers no sent message, as a program that hangs.
    void pause() {
        call([this](RemoteDesktop&) {
            m_paused = true;
            return 0;
        });
    }
    void resume() { m_paused = false; }
    // The program ends: its connection closes.
    void kill() {
        call([](RemoteDesktop& d) {
            d.disconnect();
            return 0;
        });
    }

private:
    void runTasks() {
        std::deque<std::function<void()>> tasks;
        {
            std::lock_guard lock(m_mutex);
            tasks.swap(m_tasks);
        }
        for (auto& t : tasks)
            t();
    }

    std::thread m_thread;
    std::unique_ptr<RemoteDesktop> m_desktop;
    std::mutex m_mutex;
    std::deque<std::function<void()>> m_tasks;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_paused{false};
    bool m_connected = false;
};

} // namespace qzn::desktop::testing
