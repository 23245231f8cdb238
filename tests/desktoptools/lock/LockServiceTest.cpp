// The lock on the shared desktop of the suite: its hook, run in its own program, swallows the
// Windows keys another program presses and passes that program's other keys on to the window
// with the focus; the lock screen's load minimises the other program's window.

#include "desktoptools/lock/LockDesk.h"
#include "desktoptools/lock/Module2.h"
#include "platform/desktop/Api.h"
#include "tests/platform/desktop_service/ServicePeer.h"
#include "tests/support/Eventually.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace qzn::lock {
namespace {

using namespace desktop;
using desktop::testing::ServicePeer;

TEST(LockOnTheSharedDesktop, HookInItsOwnProgramSwallowsOnlyTheWindowsKeysOfAnother) {
    const TempFolder temp(TempFolder::Use::Plain, "qzn-lock-service");
    ASSERT_FALSE(temp.path.empty());
    const std::string& folder = temp.path;
    DesktopService service;
    service.setLog([](const std::string&) {});
    ASSERT_EQ(service.listen(folder + "/desktop.sock"), "");
    std::thread thread([&] { service.run(60000); });
    {
        ServicePeer lockProgram(folder + "/desktop.sock", "qznLock.exe");
        ServicePeer assistant(folder + "/desktop.sock", "Qzn智能客服.exe");

        // The assistant's window takes the keys it presses.
        std::vector<std::uint32_t> got;
        std::mutex gotMutex;
        const Hwnd input = assistant.call([&](RemoteDesktop& d) {
            WindowSpec spec;
            spec.className = "ThunderRT6FormDC";
            spec.title = "青禾宝智能客服助手";
            spec.rect = {10, 10, 300, 200};
            spec.style = WS_OVERLAPPEDWINDOW | WS_VISIBLE;
            spec.wndProc = makeWndProc([&](Hwnd, Msg msg, WParam w, LParam) -> LResult {
                if (msg == WM_KEYDOWN || msg == WM_SYSKEYDOWN) {
                    std::lock_guard lock(gotMutex);
                    got.push_back(static_cast<std::uint32_t>(w));
                }
                return 0;
            });
            const Hwnd h = d.createWindow(spec);
            d.setForegroundWindow(h);
            d.setFocus(h);
            return h;
        });

        // The lock screen loads in its own program, with the lock's procedures on that desktop.
        lockProgram.call([](RemoteDesktop& d) {
            setCurrent(&d);
            WindowSpec spec;
            spec.className = "ThunderRT6FormDC";
            spec.title = "Form2";
            spec.rect = {0, 0, 1024, 768};
            spec.style = WS_POPUP | WS_VISIBLE;
            lockScreenLoad(d.createWindow(spec), 0, 0, 1024 * 15, 768 * 15);
            return 0;
        });
        EXPECT_TRUE(assistant.call([input](RemoteDesktop& d) { return d.isIconic(input); }));
        assistant.call([input](RemoteDesktop& d) {
            d.showWindow(input, SW_RESTORE);
            d.setForegroundWindow(input);
            d.setFocus(input);
            for (std::uint32_t vk : {VK_LWIN, std::uint32_t{'A'}, VK_RWIN, VK_RETURN}) {
                d.keybdEvent(vk, 0, 0, 0);
                d.keybdEvent(vk, 0, KEYEVENTF_KEYUP, 0);
            }
            return 0;
        });
        qzn::testing::eventually([&] {
            std::lock_guard lock(gotMutex);
            return got.size() >= 2;
        });
        {
            std::lock_guard lock(gotMutex);
            EXPECT_EQ(got, (std::vector<std::uint32_t>{'A', VK_RETURN}));
        }
        lockProgram.call([](RemoteDesktop&) {
            lockScreenUnload();
            lockScreenTerminate();
            setCurrent(nullptr);
            return 0;
        });
    }
    service.stop();
    thread.join();
}

} // namespace
} // namespace qzn::lock
