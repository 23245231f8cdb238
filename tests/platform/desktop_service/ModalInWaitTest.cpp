// A program on Qt's loop that waits for the desktop service while messages are sent to it: a
// message that opens a modal loop (as a message box does) runs that loop only once the wait
// has ended, unless the sender is the very program the wait is for; a modal loop that runs
// meanwhile still takes the messages sent to it (another program can answer the box), and
// never spins.

#include "ServicePeer.h"

#include "tests/support/Eventually.h"
#include "tests/support/TempFolder.h"

#include "platform/loop/QtLoop.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <ctime>

namespace qzn::desktop {
namespace {

using testing::ServicePeer;
using namespace std::chrono_literals;
using qzn::testing::eventually;

constexpr Msg WM_BOX = WM_USER + 10;    // opens a "box": a modal loop until WM_ANSWER
constexpr Msg WM_ANSWER = WM_USER + 11; // answers the open box
constexpr Msg WM_SLOW = WM_USER + 12;   // answered once released; wParam a window to open a box on

QCoreApplication& app() {
    static int argc = 1;
    static char name[] = "qzn-modal-wait-test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* instance =
        QCoreApplication::instance() ? QCoreApplication::instance() : new QCoreApplication(argc, argv);
    return *instance;
}

double threadCpuSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

class ModalInWaitTest : public ::testing::Test {
protected:
    void SetUp() override {
        app();
        loop::setCurrent(&m_loop);
        ASSERT_FALSE(m_folder.path.empty());
        m_address = m_folder.path + "/desktop.sock";
        m_service.setLog([](const std::string&) {});
        ASSERT_EQ(m_service.listen(m_address), "");
        m_thread = std::thread([this] { m_service.run(60000); });
        std::string error;
        m_desktop = RemoteDesktop::connect(m_address, "kf.exe", &error);
        ASSERT_TRUE(m_desktop) << error;
        m_window = makeBoxWindow();
    }
    void TearDown() override {
        m_peers.clear();
        m_desktop.reset();
        m_service.stop();
        m_thread.join();
        loop::setCurrent(nullptr);
    }

    ServicePeer& peer(const std::string& name) {
        m_peers.push_back(std::make_unique<ServicePeer>(m_address, name));
        EXPECT_TRUE(m_peers.back()->connected());
        return *m_peers.back();
    }

    // This program's window: WM_BOX runs a modal loop until WM_ANSWER comes (or 5 s pass),
    // noting whether a wait for the service was under way, and answers whether it was answered.
    Hwnd makeBoxWindow() {
        WindowSpec spec;
        spec.className = "#32770";
        spec.title = "box owner";
        spec.style = WS_VISIBLE;
        spec.rect = {10, 10, 200, 100};
        spec.wndProc = makeWndProc([this](Hwnd h, Msg m, WParam w, LParam l) -> LResult {
            if (m == WM_BOX) {
                m_boxOpenedInWait = m_inWait;
                m_boxOpen = true;
                QEventLoop modal;
                m_modal = &modal;
                QTimer::singleShot(5000, &modal, &QEventLoop::quit);
                const double cpuBefore = threadCpuSeconds();
                const auto started = std::chrono::steady_clock::now();
                modal.exec();
                m_boxSeconds =
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
                m_boxCpuSeconds = threadCpuSeconds() - cpuBefore;
                m_modal = nullptr;
                m_boxOpen = false;
                return m_answered ? 1 : 0;
            }
            if (m == WM_ANSWER) {
                m_answered = true;
                if (m_modal)
                    m_modal->quit();
                return 7;
            }
            return m_desktop->defWindowProc(h, m, w, l);
        });
        return m_desktop->createWindow(spec);
    }

    // Runs Qt's loop until the condition holds.
    static bool pumpUntil(const std::function<bool()>& condition) {
        return eventually(condition, 20s, [] { QCoreApplication::processEvents(QEventLoop::AllEvents, 5); });
    }

    loop::QtLoop m_loop;
    TempFolder m_folder{TempFolder::Use::Plain, "qzn-modal-test"};
    std::string m_address;
    DesktopService m_service;
    std::thread m_thread;
    std::unique_ptr<RemoteDesktop> m_desktop;
    std::vector<std::unique_ptr<ServicePeer>> m_peers;
    Hwnd m_window = 0;
    bool m_inWait = false;
    bool m_boxOpenedInWait = false;
    std::atomic<bool> m_boxOpen{false};
    bool m_answered = false;
    QEventLoop* m_modal = nullptr;
    double m_boxSeconds = 0;
    double m_boxCpuSeconds = 0;
};

TEST_F(ModalInWaitTest, ABoxSentDuringAPlainRequestOpensAfterItAndAnotherProgramAnswersIt) {
    ServicePeer& opener = peer("ctl.exe");
    ServicePeer& answerer = peer("ctl2.exe");
    const Hwnd window = m_window;
    auto opened = opener.start([window](RemoteDesktop& d) { return d.sendMessage(window, WM_BOX, 0, 0); });
    // The answering program presses the box once it shows, as a person or a tool would.
    auto answered = answerer.start([this, window](RemoteDesktop& d) {
        if (!eventually([this] { return m_boxOpen.load(); }, 20s))
            return LResult(-1);
        LResult r = 0;
        d.sendMessageTimeout(window, WM_ANSWER, 0, 0, SMTO_NORMAL, 10000, &r);
        return r;
    });
    // The sent message is on its way to this program, which meanwhile reads nothing; then it
    // asks the service something, and the message is read during that wait.
    std::this_thread::sleep_for(300ms);
    m_inWait = true;
    EXPECT_TRUE(m_desktop->isWindow(window));
    m_inWait = false;

    ASSERT_TRUE(pumpUntil([&] { return opened.wait_for(0s) == std::future_status::ready; }));
    EXPECT_FALSE(m_boxOpenedInWait);
    EXPECT_EQ(opened.get(), 1);
    EXPECT_EQ(answered.get(), 7);
}

TEST_F(ModalInWaitTest, DuringASendOnlyTheProgramWaitedForIsServedAndAnOpenBoxStillTakesAnswers) {
    ServicePeer& slow = peer("slow.exe");
    ServicePeer& other = peer("other.exe");
    ServicePeer& answerer = peer("ctl.exe");
    auto release = std::make_shared<std::atomic<bool>>(false);
    const Hwnd slowWindow = slow.call([release](RemoteDesktop& d) {
        WindowSpec spec;
        spec.className = "QznSlow";
        spec.style = WS_VISIBLE;
        spec.wndProc = makeWndProc([&d, release](Hwnd h, Msg m, WParam w, LParam l) -> LResult {
            if (m != WM_SLOW)
                return d.defWindowProc(h, m, w, l);
            // Asks back the program that waits for this answer: that one must take it.
            if (w)
                return d.sendMessage(static_cast<Hwnd>(w), WM_BOX, 0, 0) + 10;
            while (!*release)
                std::this_thread::sleep_for(2ms);
            return 10;
        });
        return d.createWindow(spec);
    });
    const Hwnd window = m_window;
    auto answerBox = [this, window](RemoteDesktop& d) {
        if (!eventually([this] { return m_boxOpen.load(); }, 20s))
            return LResult(-1);
        LResult r = 0;
        d.sendMessageTimeout(window, WM_ANSWER, 0, 0, SMTO_NORMAL, 10000, &r);
        return r;
    };

    // Another program's box waits until the send has its answer.
    auto boxed = other.start([window](RemoteDesktop& d) { return d.sendMessage(window, WM_BOX, 0, 0); });
    std::thread releaser([release] {
        std::this_thread::sleep_for(300ms);
        *release = true;
    });
    m_inWait = true;
    EXPECT_EQ(m_desktop->sendMessage(slowWindow, WM_SLOW, 0, 0), 10);
    m_inWait = false;
    releaser.join();
    auto answered = answerer.start(answerBox);
    ASSERT_TRUE(pumpUntil([&] { return boxed.wait_for(0s) == std::future_status::ready; }));
    EXPECT_FALSE(m_boxOpenedInWait);
    EXPECT_EQ(boxed.get(), 1);
    EXPECT_EQ(answered.get(), 7);

    // The program waited for opens a box on this one: it opens in the wait, and is answered.
    m_answered = false;
    auto answeredAgain = answerer.start(answerBox);
    m_inWait = true;
    EXPECT_EQ(m_desktop->sendMessage(slowWindow, WM_SLOW, window, 0), 11);
    m_inWait = false;
    EXPECT_TRUE(m_boxOpenedInWait);
    EXPECT_EQ(answeredAgain.get(), 7);
    // A modal loop that waits reads its messages and sleeps; it does not spin.
    EXPECT_LT(m_boxCpuSeconds, 0.5 * m_boxSeconds + 0.05);
}

} // namespace
} // namespace qzn::desktop
