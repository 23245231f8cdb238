#pragma once
// The taskbar band: a small window "qznTrayLoading" with the button "青禾宝" that puts itself into
// the desktop's taskbar between the task band (the program buttons) and the notification area,
// shrinking the task band by its own size; a 50 ms timer keeps that arrangement when the taskbar
// moves or changes size. The button pops up the band menu: show the main window, show the rating
// checker, end the program. The main window hides itself when minimised, so the band (or, on a
// real screen, the tray icon carrying the same menu) is how the seller gets it back.

#include "platform/desktop/Types.h"

#include <QObject>
#include <QSystemTrayIcon>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

class QAction;
class QMenu;

namespace qzn::mainwindow {

class FrmKf;

inline constexpr const char* kTaskbarClass = "Shell_TrayWnd";
inline constexpr const char* kTaskBandClass = "ReBarWindow32";
inline constexpr const char* kNotifyAreaClass = "TrayNotifyWnd";
inline constexpr const char* kBandCaption = "qznTrayLoading";

// The taskbar's windows, found afresh at every use; 0 when absent.
desktop::Hwnd findTaskbarWindow();
desktop::Hwnd findTaskBandWindow();
desktop::Hwnd findNotifyAreaWindow();

// What the band module keeps (one set for the program).
struct BandState {
    desktop::Hwnd bandHwnd = 0;
    desktop::TimerIdPtr bandTimerId = 0;
    std::int16_t bandWidth = 0;
    std::int16_t bandHeight = 0;
    std::int16_t bandFill = 0; // -1: the band takes the taskbar's thickness less 6 pixels
    desktop::Rect lastTaskbarRect;
    desktop::Rect lastTaskBandRect;
    desktop::Rect lastNotifyRect;
};
const BandState& bandState();

// Makes the window a child of the taskbar and starts the 50 ms layout timer on it. False when
// there is no taskbar or the window is not one.
bool embedInTaskbar(desktop::Hwnd form, std::int16_t width, std::int16_t height, std::int16_t fill);
// Stops the timer and gives the task band its full length back.
void removeFromTaskbar();
// One tick of the layout timer: lays the task band and the band out again when the taskbar, the
// task band's end or the notification area's start moved since the last tick.
void taskbarLayoutTimer();

// The band menu mnuShow (never shown as a window of its own): 显示主界面, 显示中差评工具,
// 退出智能助手, each followed by a separator.
class frmTrayMenu : public QObject {
public:
    explicit frmTrayMenu(FrmKf& main);
    ~frmTrayMenu() override;

    QMenu* mnuShow() const { return m_menu.get(); }
    // mnuShowMain, mnuZhongcp, mnuShowExit.
    QAction* item(const std::string& name) const;

    void mnuShowMainClick();
    void mnuZhongcpClick();
    void mnuShowExitClick();

private:
    FrmKf& m_main;
    std::unique_ptr<QMenu> m_menu;
    std::map<std::string, QAction*> m_items;
};

// The band window frmTray with its button cmdMain. Made (shown and put into the taskbar) by the
// main window's load, removed again by its unload. On a screen with a system tray a tray icon
// carries the same menu, since no taskbar of the modelled desktop is shown there.
class frmTray {
public:
    explicit frmTray(FrmKf& main);
    ~frmTray();
    // Unload: out of the taskbar (the task band gets its length back), the window destroyed, the
    // tray icon hidden. The menu lives on until the object goes.
    void unload();
    frmTray(const frmTray&) = delete;
    frmTray& operator=(const frmTray&) = delete;

    desktop::Hwnd hwnd() const { return m_hwnd; }
    desktop::Hwnd cmdMain() const { return m_cmdMain; }
    frmTrayMenu& menu() { return *m_menu; }
    QSystemTrayIcon* trayIcon() const { return m_trayIcon.get(); }
    // The tray icon pressed, with any button: the band menu at the cursor.
    void trayIconActivated(QSystemTrayIcon::ActivationReason reason);

private:
    void placeButton();
    void popupMenu();

    std::unique_ptr<frmTrayMenu> m_menu;
    std::unique_ptr<QSystemTrayIcon> m_trayIcon;
    desktop::Hwnd m_hwnd = 0;
    desktop::Hwnd m_cmdMain = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace qzn::mainwindow
