#include "kefujiqiren/mainwindow/ModTray.h"

#include "kefujiqiren/engine/Mod1Start.h"
#include "kefujiqiren/mainwindow/FrmKf.h"
#include "kefujiqiren/mainwindow/ProductIcon.h"
#include "platform/desktop/Api.h"
#include "platform/desktop/Constants.h"
#include "platform/loop/Loop.h"
#include "shared/ModFun.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QSystemTrayIcon>

namespace qzn::mainwindow {

using desktop::Hwnd;
using desktop::Rect;

namespace {

constexpr const char* kRatingCheckerCaption = "青禾宝->中差评工具";
constexpr desktop::TimerIdPtr kLayoutTimerId = 1;

BandState g_band;
bool g_inTick = false;

struct Rects {
    Rect t, c, r, n; // taskbar window, taskbar client, task band, notification area
};

// Every rectangle of the taskbar read; false when any window is missing.
bool readRects(Rects& out) {
    const Hwnd taskbar = findTaskbarWindow();
    const Hwnd band = findTaskBandWindow();
    const Hwnd notify = findNotifyAreaWindow();
    return taskbar && band && notify && desktop::getWindowRect(taskbar, out.t) &&
           desktop::getClientRect(taskbar, out.c) && desktop::getWindowRect(band, out.r) &&
           desktop::getWindowRect(notify, out.n);
}

} // namespace

Hwnd findTaskbarWindow() {
    return desktop::findWindow(std::string(kTaskbarClass), std::string());
}

Hwnd findTaskBandWindow() {
    const Hwnd taskbar = findTaskbarWindow();
    return taskbar ? desktop::findWindowEx(taskbar, 0, std::string(kTaskBandClass), std::nullopt) : 0;
}

Hwnd findNotifyAreaWindow() {
    const Hwnd taskbar = findTaskbarWindow();
    return taskbar ? desktop::findWindowEx(taskbar, 0, std::string(kNotifyAreaClass), std::nullopt) : 0;
}

const BandState& bandState() {
    return g_band;
}

bool embedInTaskbar(Hwnd form, std::int16_t width, std::int16_t height, std::int16_t fill) {
    const Hwnd taskbar = findTaskbarWindow();
    if (!taskbar || !desktop::isWindow(form))
        return false;
    g_band = BandState{};
    g_band.bandHwnd = form;
    g_band.bandWidth = width;
    g_band.bandHeight = height;
    g_band.bandFill = fill;
    desktop::setParent(form, taskbar);
    g_band.bandTimerId = desktop::setTimer(
        form, kLayoutTimerId, 50,
        [](Hwnd, desktop::Msg, desktop::TimerIdPtr, std::uint32_t) { taskbarLayoutTimer(); });
    return true;
}

void removeFromTaskbar() {
    Rects x;
    const bool haveRects = readRects(x);
    if (g_band.bandTimerId)
        desktop::killTimer(g_band.bandHwnd, g_band.bandTimerId);
    g_band.bandTimerId = 0;
    if (!haveRects)
        return;
    const Hwnd taskBand = findTaskBandWindow();
    if (x.t.width() == desktop::getSystemMetrics(desktop::SM_CXSCREEN))
        desktop::moveWindow(taskBand, x.r.left - x.t.left, x.c.top, x.n.left - x.r.left, x.r.height());
    else if (x.t.height() == desktop::getSystemMetrics(desktop::SM_CYSCREEN))
        desktop::moveWindow(taskBand, x.c.left, x.r.top - x.t.top, x.r.width(), x.n.top - x.r.top);
}

void taskbarLayoutTimer() {
    // The first step lets other messages run, which may come back here through the loop.
    if (g_inTick)
        return;
    g_inTick = true;
    loop::doEvents();
    Rects x;
    if (!readRects(x) || !desktop::isWindow(g_band.bandHwnd)) {
        g_inTick = false;
        return;
    }
    const bool unchanged = x.t.top == g_band.lastTaskbarRect.top &&
                           x.r.right == g_band.lastTaskBandRect.right &&
                           x.n.left == g_band.lastNotifyRect.left;
    if (!unchanged) {
        const Hwnd taskBand = findTaskBandWindow();
        const bool fill = g_band.bandFill == -1;
        // The band is a child of the taskbar: its place is taken from the taskbar's corner, also
        // for a taskbar that does not start at the screen's left or top edge.
        if (x.t.width() > x.t.height()) {
            desktop::moveWindow(taskBand, x.r.left - x.t.left, x.c.top,
                                x.n.left - x.r.left - g_band.bandWidth, x.r.height());
            desktop::getWindowRect(taskBand, x.r);
            const int thick = x.c.height() - 6;
            desktop::moveWindow(g_band.bandHwnd, x.r.right - x.t.left, x.c.top + 4, g_band.bandWidth,
                                g_band.bandHeight > thick || fill ? thick : g_band.bandHeight);
        } else if (x.t.height() > x.t.width()) {
            desktop::moveWindow(taskBand, x.c.left, x.r.top - x.t.top, x.r.width(),
                                x.n.top - x.r.top - g_band.bandHeight);
            desktop::getWindowRect(taskBand, x.r);
            const int thick = x.c.width() - 6;
            desktop::moveWindow(g_band.bandHwnd, x.c.left + 4, x.r.bottom - x.t.top,
                                g_band.bandWidth > thick || fill ? thick : g_band.bandWidth,
                                g_band.bandHeight);
        }
    }
    g_band.lastTaskbarRect = x.t;
    g_band.lastTaskBandRect = x.r;
    g_band.lastNotifyRect = x.n;
    g_inTick = false;
}

// ---- the band menu

frmTrayMenu::frmTrayMenu(FrmKf& main) : m_main(main), m_menu(std::make_unique<QMenu>()) {
    m_menu->setObjectName("mnuShow");
    auto add = [this](const char* name, const char* caption, void (frmTrayMenu::*handler)()) {
        QAction* a = m_menu->addAction(QString::fromUtf8(caption));
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
        m_items[name] = a;
        m_menu->addSeparator();
    };
    add("mnuShowMain", "显示主界面", &frmTrayMenu::mnuShowMainClick);
    add("mnuZhongcp", "显示中差评工具", &frmTrayMenu::mnuZhongcpClick);
    add("mnuShowExit", "退出智能助手", &frmTrayMenu::mnuShowExitClick);
}

frmTrayMenu::~frmTrayMenu() = default;

QAction* frmTrayMenu::item(const std::string& name) const {
    auto it = m_items.find(name);
    return it == m_items.end() ? nullptr : it->second;
}

void frmTrayMenu::mnuShowMainClick() {
    if (m_main.unloaded())
        return;
    m_main.show();
    loop::doEvents();
    m_main.setWindowState(m_main.windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
    m_main.show();
}

void frmTrayMenu::mnuZhongcpClick() {
    m_main.showZhongCP();
}

void frmTrayMenu::mnuShowExitClick() {
    const Hwnd checker = desktop::findWindow(std::nullopt, std::string(kRatingCheckerCaption));
    if (checker && shared::getClassText(checker) == engine::kMainClass)
        shared::windowCommand(checker, shared::WindowCode::Close);
    loop::doEvents();
    loop::waitPumping(500);
    if (!m_main.unloaded())
        m_main.formWindow().unload();
}

// ---- the band window

frmTray::frmTray(FrmKf& main) : m_menu(std::make_unique<frmTrayMenu>(main)) {
    std::weak_ptr<bool> alive = m_alive;
    desktop::WindowSpec form;
    form.className = engine::kMainClass;
    form.title = kBandCaption;
    form.rect = {0, 0, 50, 30};
    form.style = desktop::WS_POPUP;
    form.exStyle = desktop::WS_EX_TOOLWINDOW;
    form.wndProc = desktop::makeWndProc(
        [this, alive](Hwnd h, desktop::Msg msg, desktop::WParam w, desktop::LParam l) -> desktop::LResult {
            if (!alive.expired() && (msg == desktop::WM_SIZE || msg == desktop::WM_WINDOWPOSCHANGED))
                placeButton();
            return desktop::defWindowProc(h, msg, w, l);
        });
    m_hwnd = desktop::createWindow(form);

    desktop::WindowSpec button;
    button.className = "ThunderRT6CommandButton";
    button.title = "青禾宝";
    button.parent = m_hwnd;
    button.rect = {0, 0, 50, 30};
    button.style = desktop::WS_CHILD | desktop::WS_VISIBLE;
    button.wndProc = desktop::makeWndProc(
        [this, alive](Hwnd h, desktop::Msg msg, desktop::WParam w, desktop::LParam l) -> desktop::LResult {
            // A press of any button.
            if (!alive.expired() && (msg == desktop::WM_LBUTTONDOWN || msg == desktop::WM_RBUTTONDOWN ||
                                     msg == desktop::WM_MBUTTONDOWN))
                popupMenu();
            return desktop::defWindowProc(h, msg, w, l);
        });
    if (m_hwnd)
        m_cmdMain = desktop::createWindow(button);

    // Load: show the form, then into the taskbar; a desktop without one keeps it where it is.
    desktop::showWindow(m_hwnd, desktop::SW_SHOWNA);
    embedInTaskbar(m_hwnd, 50, 30, -1);

    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        m_trayIcon = std::make_unique<QSystemTrayIcon>();
        m_trayIcon->setIcon(productIcon());
        m_trayIcon->setToolTip(QString::fromUtf8(engine::kMainCaption));
        QObject::connect(m_trayIcon.get(), &QSystemTrayIcon::activated, m_menu.get(),
                         [this, alive](QSystemTrayIcon::ActivationReason reason) {
                             if (!alive.expired())
                                 trayIconActivated(reason);
                         });
        m_trayIcon->show();
    }
}

frmTray::~frmTray() {
    unload();
}

void frmTray::unload() {
    if (m_trayIcon)
        m_trayIcon->hide();
    if (!m_hwnd)
        return;
    if (g_band.bandHwnd == m_hwnd) {
        removeFromTaskbar();
        g_band = BandState{};
    }
    m_alive.reset(); // the window procedures no longer reach this object
    desktop::destroyWindow(m_hwnd);
    m_hwnd = 0;
    m_cmdMain = 0;
}

void frmTray::placeButton() {
    Rect client;
    if (m_cmdMain && desktop::getClientRect(m_hwnd, client))
        desktop::moveWindow(m_cmdMain, 0, 0, client.width(), client.height());
}

void frmTray::trayIconActivated(QSystemTrayIcon::ActivationReason reason) {
    // As the band's button: a press of any button pops the menu up at the cursor.
    if (reason != QSystemTrayIcon::Unknown)
        m_menu->mnuShow()->popup(QCursor::pos());
}

void frmTray::popupMenu() {
    desktop::Point p;
    desktop::getCursorPos(p);
    m_menu->mnuShow()->popup(QPoint(p.x, p.y));
}

} // namespace qzn::mainwindow
