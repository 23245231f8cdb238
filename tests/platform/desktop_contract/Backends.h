#pragma once
// The two desktops the contract tests run on, behind one face: programs on the desktop, a call
// run as one of them, and a wait until what was posted or delivered has been handled.
// - LocalBackend: the in-process desktop on a virtual loop; a program is a process of it.
// - RemoteBackend: a desktop service in this process; a program is a connection of its own on
//   its own thread (ServicePeer), so that sends, hooks and notices really cross programs.
// Test bodies run their calls through as(program, fn) with the Desktop& of that program.

#include "ServicePeer.h"

#include "platform/desktop/DesktopService.h"
#include "platform/desktop/TestDesktop.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qzn::desktop::contract {

using Program = std::size_t;

class LocalBackend {
public:
    static constexpr bool kRemote = false;

    Program program(const std::string& exeName) {
        m_pids.push_back(m_td.addProcess(exeName));
        return m_pids.size() - 1;
    }
    Pid pid(Program p) const { return m_pids.at(p); }
    template <typename Fn> auto as(Program p, Fn fn) -> decltype(fn(std::declval<Desktop&>())) {
        ProcessScope scope(m_pids.at(p));
        return fn(static_cast<Desktop&>(m_td.desktop()));
    }
    void settle() { m_td.loop().doEvents(); }
    // Runs every program's loop for ms on its virtual clock.
    void runFor(int ms) { m_td.loop().runFor(ms); }

private:
    TestDesktop m_td{"contract.exe"};
    std::vector<Pid> m_pids;
};

class RemoteBackend {
public:
    static constexpr bool kRemote = true;

    RemoteBackend() {
        m_address = m_folder.path + "/desktop.sock";
        m_service.setLog([](const std::string&) {});
        const std::string error = m_service.listen(m_address);
        EXPECT_EQ(error, "");
        m_thread = std::thread([this] { m_service.run(60000); });
    }
    ~RemoteBackend() {
        m_peers.clear();
        m_service.stop();
        m_thread.join();
    }

    Program program(const std::string& exeName) {
        m_peers.push_back(std::make_unique<testing::ServicePeer>(m_address, exeName));
        EXPECT_TRUE(m_peers.back()->connected());
        m_pids.push_back(m_peers.back()->call([](RemoteDesktop& d) { return d.currentProcessId(); }));
        return m_peers.size() - 1;
    }
    Pid pid(Program p) const { return m_pids.at(p); }
    template <typename Fn> auto as(Program p, Fn fn) -> decltype(fn(std::declval<Desktop&>())) {
        return m_peers.at(p)->call([fn](RemoteDesktop& d) { return fn(static_cast<Desktop&>(d)); });
    }
    // Every program makes a round trip to the service, which has by then sent it whatever was
    // queued for it before, and handles what came. Twice, for what the first round set off.
    void settle() {
        for (int round = 0; round < 2; ++round)
            for (auto& peer : m_peers)
                peer->call([](RemoteDesktop& d) {
                    d.foregroundWindow();
                    loop::current().doEvents();
                    return 0;
                });
    }

    // Runs every program's loop for ms on its virtual clock (each program has a clock of its own).
    void runFor(int ms) {
        settle();
        for (auto& peer : m_peers)
            peer->call([ms](RemoteDesktop&) {
                static_cast<loop::VirtualLoop&>(loop::current()).runFor(ms);
                return 0;
            });
    }

private:
    TempFolder m_folder{TempFolder::Use::Plain, "qzn-contract"};
    std::string m_address;
    DesktopService m_service;
    std::thread m_thread;
    std::vector<std::unique_ptr<testing::ServicePeer>> m_peers;
    std::vector<Pid> m_pids;
};

using Backends = ::testing::Types<LocalBackend, RemoteBackend>;

struct BackendNames {
    template <typename T> static std::string GetName(int) { return T::kRemote ? "Remote" : "Local"; }
};

// What a window procedure got, safe to read from the test while the owner's thread runs.
struct Received {
    Msg msg;
    WParam wParam;
    LParam lParam;
    Pid asProcess;
};

class Spy {
public:
    // A procedure that notes each message and hands it to the owner's default procedure.
    WndProc procFor(Desktop& d) {
        return makeWndProc([this, &d](Hwnd h, Msg m, WParam w, LParam l) {
            {
                std::lock_guard lock(m_mutex);
                m_got.push_back({m, w, l, d.currentProcessId()});
            }
            return d.defWindowProc(h, m, w, l);
        });
    }
    std::vector<Received> got() const {
        std::lock_guard lock(m_mutex);
        return m_got;
    }
    std::vector<Received> only(Msg m) const {
        std::vector<Received> out;
        for (const Received& r : got())
            if (r.msg == m)
                out.push_back(r);
        return out;
    }
    void clear() {
        std::lock_guard lock(m_mutex);
        m_got.clear();
    }

private:
    mutable std::mutex m_mutex;
    std::vector<Received> m_got;
};

// A window of the program whose Desktop& makes it: top-level unless a parent is given.
inline Hwnd makeWindow(Desktop& d, const std::string& className, const std::string& title, Hwnd parent = 0,
                       WndProc proc = nullptr, std::uint32_t style = WS_VISIBLE | WS_OVERLAPPEDWINDOW,
                       Rect rect = {100, 100, 500, 400}) {
    return d.createWindow(testWindowSpec(className, title, parent, std::move(proc), style, rect));
}

template <typename Backend> class DesktopContract : public ::testing::Test {
protected:
    // A spy that outlives the programs: their threads may still deliver after the test's body.
    Spy& newSpy() { return m_spies.emplace_back(); }

private:
    std::deque<Spy> m_spies;

protected:
    Backend desktop;
};

} // namespace qzn::desktop::contract
