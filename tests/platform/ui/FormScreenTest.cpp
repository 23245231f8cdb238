// A form on a real X screen with a window manager (Xvfb and openbox of the test's own): minimised
// by another program (the idle lock), it is minimised on the screen where it stood; hidden then,
// as the main window hides itself, and shown normal again by another program (a second start of
// the assistant), it comes back on the screen and on the desktop, not minimised, at its place and
// size of before. Restored by the program at once after a minimise, before the window manager
// has carried the minimise out, it shows on the screen, a modal box of its own up or not. However a
// form leaves the screen and comes back, it stands above an ordinary window activated afterwards
// exactly while it is top-most. Skipped without Xvfb and openbox.

#include "platform/desktop/Api.h"
#include "platform/desktop/TestDesktop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Form.h"
#include "tests/support/RealScreen.h"
#include "tests/support/TempFolder.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <utility>

using namespace qzn::desktop;
using namespace qzn::ui;
using namespace std::chrono_literals;
using qzn::testing::RealScreen;
using qzn::testing::RealWindow;

namespace {

// A form that keeps its design size at every change of its state, as the main window does.
class HidingForm : public Form {
public:
    using Form::Form;

protected:
    void changeEvent(QEvent* e) override {
        Form::changeEvent(e);
        if (e->type() != QEvent::WindowStateChange)
            return;
        if (!isMinimized())
            formWindow().setOuterSizeTwips(4400, 7700);
    }
};

// A form that, when it restores itself, comes back at once whenever it is minimised and then puts
// up one modal box of its own, as the main window does while the robot runs.
class RestoringForm : public HidingForm {
public:
    RestoringForm(FormSpec spec, bool restoresItself)
        : HidingForm(std::move(spec)), m_restores(restoresItself) {}
    QDialog* box() const { return m_box; }

protected:
    void changeEvent(QEvent* e) override {
        HidingForm::changeEvent(e);
        if (!m_restores || e->type() != QEvent::WindowStateChange || !isMinimized())
            return;
        QTimer::singleShot(0, this, [this] {
            showNormal();
            if (m_box)
                return;
            m_box = new QDialog(this);
            m_box->setWindowTitle("请勿最小化");
            m_box->setModal(true);
            m_box->resize(200, 80);
            m_box->show();
        });
    }

private:
    bool m_restores;
    QDialog* m_box = nullptr;
};

class FormOnRealScreen : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_folder = new TempFolder(TempFolder::Use::Plain, "qzn-form-screen");
        s_screen = new RealScreen;
        s_problem = s_screen->start(s_folder->file("screen"));
        if (!s_problem.empty())
            return;
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        testApplication();
    }
    static void TearDownTestSuite() {
        delete s_screen;
        delete s_folder;
    }
    void SetUp() override {
        if (!s_problem.empty())
            GTEST_SKIP() << s_problem;
        adoptDisplayScreen();
    }

    // Qt's events run meanwhile: the window manager's answers reach the form.
    static bool until(const std::function<bool()>& condition) {
        return qzn::testing::eventually(condition, 30s,
                                        [] { QCoreApplication::processEvents(QEventLoop::AllEvents, 20); });
    }
    // The window once the screen and the desktop have done with it: unchanged for half a second.
    static RealWindow settled(Hwnd h, std::uint32_t x) {
        RealWindow last;
        Rect lastRect;
        auto since = std::chrono::steady_clock::now();
        until([&] {
            const RealWindow now = s_screen->window(x);
            Rect rect;
            getWindowRect(h, rect);
            if (!(now == last) || rect != lastRect)
                since = std::chrono::steady_clock::now();
            last = now;
            lastRect = rect;
            return std::chrono::steady_clock::now() - since >= 500ms;
        });
        return last;
    }

    // A form shown and settled: its X window, and where it stands on the screen and on the desktop.
    struct Standing {
        std::uint32_t x = 0;
        RealWindow real;
        Rect model;
    };
    static Standing shownAndSettled(Form& form) {
        form.show();
        Standing at{static_cast<std::uint32_t>(form.winId()), {}, {}};
        EXPECT_TRUE(until([&] { return s_screen->window(at.x).shows(); }));
        at.real = settled(form.hwnd(), at.x);
        EXPECT_TRUE(getWindowRect(form.hwnd(), at.model));
        return at;
    }
    // Back where it stood, on the screen and on the desktop, and not minimised.
    static void expectBackAt(Form& form, const Standing& at) {
        EXPECT_EQ(settled(form.hwnd(), at.x), at.real) << "on the screen";
        EXPECT_FALSE(isIconic(form.hwnd()));
        EXPECT_TRUE(isWindowVisible(form.hwnd()));
        Rect after;
        EXPECT_TRUE(getWindowRect(form.hwnd(), after));
        EXPECT_EQ(after, at.model) << "on the desktop";
        EXPECT_FALSE(form.isMinimized());
    }

    static inline TempFolder* s_folder = nullptr;
    static inline RealScreen* s_screen = nullptr;
    static inline std::string s_problem;
    TestDesktop m_desk{"Qzn智能客服.exe"};
};

TEST_F(FormOnRealScreen, HiddenWhileMinimisedAFormComesBackAtItsPlaceWhenShownNormal) {
    const Pid other = m_desk.addProcess("qznLock.exe");
    HidingForm form({.name = "FrmKf", .caption = "青禾宝智能客服助手"});
    form.formWindow().setOuterRectTwips(3000, 2250, 4400, 7700);
    form.formWindow().setTopmost(true);
    const Standing at = shownAndSettled(form);
    const std::uint32_t x = at.x;
    const RealWindow& before = at.real;

    {
        ProcessScope lock(other);
        showWindow(form.hwnd(), SW_MINIMIZE);
    }
    ASSERT_TRUE(until([&] { return s_screen->window(x).iconic; })) << "minimised on the screen";
    settled(form.hwnd(), x);
    EXPECT_EQ(s_screen->window(x),
              (RealWindow{true, true, before.left, before.top, before.width, before.height, false}))
        << "where it stood";
    // It hides itself then, as the main window does while the robot is stopped; the window manager
    // lets the window go and marks it withdrawn.
    form.hide();
    ASSERT_TRUE(until([&] { return !s_screen->window(x).found; }));
    s_screen->markWithdrawn(x);
    settled(form.hwnd(), x);

    {
        ProcessScope assistant(other);
        showWindow(form.hwnd(), SW_SHOWNORMAL);
    }
    ASSERT_TRUE(until([&] { return s_screen->window(x).found; }));
    expectBackAt(form, at);
}

TEST_F(FormOnRealScreen, AFormRestoredAtOnceAfterAMinimiseShowsOnTheScreen) {
    // Restored before the window manager has carried out the minimise (the idle lock minimises every
    // window every two seconds), the form comes back on the screen where it stood, also when a modal
    // box of its own went up meanwhile, and also at the next minimise with that box up.
    const Pid other = m_desk.addProcess("qznLock.exe");
    for (const bool restoresItself : {false, true}) {
        SCOPED_TRACE(restoresItself ? "it restores itself and puts up a modal box"
                                    : "restored by the program that minimised it");
        RestoringForm form({.name = "FrmKf", .caption = "青禾宝智能客服助手"}, restoresItself);
        form.formWindow().setOuterRectTwips(3000, 2250, 4400, 7700);
        const Standing at = shownAndSettled(form);

        for (int round = 1; round <= 2; ++round) {
            SCOPED_TRACE("minimise " + std::to_string(round));
            {
                ProcessScope lock(other);
                showWindow(form.hwnd(), SW_MINIMIZE);
                if (!restoresItself)
                    showWindow(form.hwnd(), SW_RESTORE);
            }
            ASSERT_TRUE(until([&] { return !isIconic(form.hwnd()) && s_screen->window(at.x).shows(); }))
                << "on the screen " << s_screen->window(at.x);
            expectBackAt(form, at);
        }
        EXPECT_EQ(form.box() && form.box()->isVisible(), restoresItself) << "its box";
    }
}

// Waits on the real screen between a program's steps: a seller's second start, or a click on the
// tray, comes long after the window manager has done with the minimise and the hide before it. Not
// waited for, the window manager's late word on the minimise could reach a form already shown again.
struct OnScreen {
    std::function<void(Form&)> minimised;
    std::function<void(Form&)> gone;
};

// Ways a form leaves the screen and comes back, as the suite's programs take it there.
void minimisedByAnotherProgramThenShownNormalByIt(Form& form, Pid other, const OnScreen& screen) {
    // The idle lock; the form hides itself, as the main window does; a second start of the assistant.
    {
        ProcessScope lock(other);
        showWindow(form.hwnd(), SW_MINIMIZE);
    }
    screen.minimised(form);
    form.hide();
    screen.gone(form);
    ProcessScope assistant(other);
    showWindow(form.hwnd(), SW_SHOWNORMAL);
}

void minimisedOnTheScreenThenShownFromTheTray(Form& form, Pid, const OnScreen& screen) {
    // The seller minimises it and it hides itself; the tray's menu item shows it normal again.
    form.setWindowState(Qt::WindowMinimized);
    screen.minimised(form);
    form.hide();
    screen.gone(form);
    form.show();
    form.setWindowState(form.windowState() & ~Qt::WindowMinimized);
    form.show();
}

void hiddenAndShownAtOnce(Form& form, Pid, const OnScreen&) {
    form.hide();
    form.show();
}

void topmostSwitchedWhileHidden(Form& form, Pid, const OnScreen&) {
    const bool topmost = form.formWindow().isTopmost();
    form.hide();
    QCoreApplication::processEvents();
    form.formWindow().setTopmost(!topmost);
    form.show();
}

void topmostSwitchedOffAndOnThenMinimisedByAnotherProgram(Form& form, Pid other, const OnScreen& screen) {
    // From the menu: Qt makes a new X window at the next show, which the lock's path then takes.
    const bool topmost = form.formWindow().isTopmost();
    form.formWindow().setTopmost(!topmost);
    form.formWindow().setTopmost(topmost);
    hiddenAndShownAtOnce(form, other, screen);
    QCoreApplication::processEvents();
    minimisedByAnotherProgramThenShownNormalByIt(form, other, screen);
}

TEST_F(FormOnRealScreen, AFormShownAgainStandsAboveOrdinaryWindowsExactlyWhileItIsTopmost) {
    const struct {
        const char* path;
        void (*hideAndShow)(Form& form, Pid other, const OnScreen& screen);
    } paths[] = {
        {"minimised by another program, hidden, shown normal by it",
         minimisedByAnotherProgramThenShownNormalByIt},
        {"minimised on the screen, hidden, shown from the tray", minimisedOnTheScreenThenShownFromTheTray},
        {"hidden and shown at once", hiddenAndShownAtOnce},
        {"top-most switched while hidden", topmostSwitchedWhileHidden},
        {"top-most switched off and on, then minimised by another program, hidden, shown normal by it",
         topmostSwitchedOffAndOnThenMinimisedByAnotherProgram}};
    const Pid other = m_desk.addProcess("qznLock.exe");
    // Another program's ordinary window where the form stands (the chat window).
    QWidget chat;
    chat.setWindowTitle("tb_b - 青禾宝小店");
    chat.setGeometry(150, 120, 500, 500);
    chat.show();
    const auto chatX = static_cast<std::uint32_t>(chat.winId());
    ASSERT_TRUE(until([&] { return s_screen->window(chatX).shows(); }));

    const auto xOfForm = [](Form& form) { return static_cast<std::uint32_t>(form.windowHandle()->winId()); };
    const OnScreen screen{[&](Form& form) {
                              ASSERT_TRUE(until([&] { return s_screen->window(xOfForm(form)).iconic; }))
                                  << "minimised on the screen";
                          },
                          [&](Form& form) {
                              ASSERT_TRUE(until([&] { return !s_screen->window(xOfForm(form)).found; }))
                                  << "off the screen";
                          }};
    for (const auto& [path, hideAndShow] : paths) {
        for (const bool topmostBefore : {true, false}) {
            SCOPED_TRACE(std::string(path) + (topmostBefore ? ", top-most before" : ", not top-most before"));
            HidingForm form({.name = "FrmKf", .caption = "青禾宝智能客服助手"});
            form.formWindow().setOuterRectTwips(3000, 2250, 4400, 7700);
            form.formWindow().setTopmost(topmostBefore);
            form.show();
            // The X window as Qt has it now: Qt makes a new one at the show of a window whose
            // stay-on-top changed while it was hidden.
            const auto xOf = [&] { return xOfForm(form); };
            ASSERT_TRUE(until([&] { return s_screen->window(xOf()).shows(); }));
            settled(form.hwnd(), xOf());

            hideAndShow(form, other, screen);
            ASSERT_TRUE(until([&] { return s_screen->window(xOf()).shows(); })) << "shown again";
            settled(form.hwnd(), xOf());

            chat.raise();
            chat.activateWindow();
            ASSERT_TRUE(until([&] { return s_screen->activeWindow() == chatX; }))
                << "the chat is the active window";
            s_screen->settledStacking([] { QCoreApplication::processEvents(QEventLoop::AllEvents, 20); });
            const bool topmost = form.formWindow().isTopmost();
            EXPECT_EQ(s_screen->stacksAbove(xOf(), chatX), topmost)
                << (topmost ? "the top-most form stands below the activated window"
                            : "a form that is not top-most stands above the activated window");
        }
    }
}

} // namespace
