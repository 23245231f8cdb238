#pragma once
// The assistant's main window: the phrase panel FrameKF and the full-automatic panel FrameSet on
// the same spot, the work modes, start and stop, the keyword test, the hidden text stores of the
// robot, the window's seven timers and its menu bar. Its window procedure is subclassed for the
// shell hook at load.

#include "kefujiqiren/engine/KfHost.h"
#include "kefujiqiren/engine/ModFollowUp.h"
#include "kefujiqiren/mainwindow/LoopTimer.h"
#include "kefujiqiren/mainwindow/UpdateCheck.h"
#include "platform/ui/Form.h"

#include <QPointer>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenuBar;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QWebEngineView;

namespace qzn::html {
class WebPage;
}
namespace qzn::lumo {
class DLumo;
}

namespace qzn::mainwindow {

class PhrasePanel;
class frmTray;

inline constexpr int kFormWidthTwips = 4400;
inline constexpr int kFormHeightTwips = 7700;

class FrmKf : public ui::Form, public engine::KfHost {
public:
    // Loads the window: its controls, then the load steps (skin, panels, log heading, size, shell
    // hook, top-most, text heading, phrase page, connection string, category list, taskbar band).
    explicit FrmKf(QWidget* parent = nullptr);
    ~FrmKf() override;

    // ---- KfHost
    std::string myName() const override;
    void setMyName(const std::string& text) override;
    void appendHistory(const std::string& text) override;
    std::string historyText() const override;
    void appendFail(const std::string& text) override;
    std::string failText() const override;
    void setTempText(const std::string& text) override;
    std::string tempText() const override;
    void addHtml(const std::string& html) override;
    void startTimer2() override;
    void stopTimer2() override;
    bool timer2Enabled() const override;
    bool isVisible() const override;
    desktop::Hwnd hwnd() const override { return ui::Form::hwnd(); }
    // Rebuilds the phrase table of the phrase page (a failure leaves the page as it was).
    void CreateTB(const std::string& aType, const std::string& searchKeyStr) override;
    html::Page* phrasePage() override;

    // ---- procedures of the window
    // Switches the work mode (refused while the robot runs in mode 2); clicked is the option
    // button used, twin the one of the same index in the other panel.
    void setWorkMode(int index, QRadioButton* clicked, QRadioButton* twin);
    void switchFrame(bool flag);
    void setFramePos(QWidget* frame);
    void resetFormSize();
    void testKeyWord();
    void mnu41Click(int index);
    void cmdStartClick();
    void cmdStopClick();
    void command1Click();
    // The phrase manager frmAlways, loaded when needed: the phrase page's double-click on a
    // phrase's number fills its txtId, txtEdit and TxtEditkey and shows it beside this window.
    // Without a factory that step does nothing.
    void setPhraseManagerForm(std::function<QWidget*()> factory) { m_phraseManagerForm = std::move(factory); }
    PhrasePanel& phrasePanel() { return *m_phrasePanel; }
    // The buyer message the suggestion table was last built for.
    const std::string& lastBuyerMessage() const { return m_lastSuggestion.message; }
    // The rating checker: restored when its window is found, started otherwise.
    void showZhongCP();
    // Opens a page of the maker (an address without scheme) in the browser; failures are silent.
    void openWeb(const std::string& url);
    // Called once when the window has unloaded, however the close came (a close of the widget,
    // WM_CLOSE from any program, or its desktop window destroyed): the program ends there.
    void setUnloadedHandler(std::function<void()> handler) { m_onUnloaded = std::move(handler); }
    bool unloaded() const { return m_unload == UnloadState::Done; }

    // ---- controls
    QRadioButton* Option1(int index) const { return m_option1.at(index); }
    QRadioButton* Option2(int index) const { return m_option2.at(index); }
    QLabel* labMode1(int index) const { return m_labMode1.at(index); }
    QLabel* labMode2(int index) const { return m_labMode2.at(index); }
    QGroupBox* FrameKF() const { return m_frameKF; }
    QGroupBox* FrameSet() const { return m_frameSet; }
    QGroupBox* FrameFenlei() const { return m_frameFenlei; }
    QGroupBox* Frametest() const { return m_frametest; }
    QLineEdit* TxtMyName() const { return m_txtMyName; }
    QPushButton* CmdStart() const { return m_cmdStart; }
    QPushButton* CmdStop() const { return m_cmdStop; }
    QLineEdit* TxtKeyTest() const { return m_txtKeyTest; }
    QPlainTextEdit* TxtTestResult() const { return m_txtTestResult; }
    QPlainTextEdit* TxtHistory() const { return m_txtHistory; }
    QPlainTextEdit* TxtFail() const { return m_txtFail; }
    QLineEdit* TxtTemp() const { return m_txtTemp; }
    QLineEdit* TxtKey() const { return m_txtKey; }
    QLineEdit* txtSearch() const { return m_txtSearch; }
    QListWidget* LstFenlei() const { return m_lstFenlei; }
    QWebEngineView* web() const { return m_web; }
    // The phrase page over web; null when the web engine could not make one.
    html::WebPage* webPage() const { return m_webPage.get(); }
    // The chat display; null when the control is not registered or did not load.
    lumo::DLumo* Lumo1() const;
    QMenuBar* menuBar() const { return m_menuBar; }
    // The taskbar band with its menu; null before the load shows it.
    frmTray* trayBand() const { return m_tray.get(); }
    // A menu item by its control name ("mnu41(0)", "mnuOn" ...); null when there is none.
    QAction* menuItem(const std::string& name) const;
    // The window's timers by name: TimerPaste, TimerDel, TimerEdit, TimerOnlineEdit (300 ms),
    // TimerWebSearch (1000 ms), Timer2 (5000 ms), TimConfirm (9000 ms, the update check).
    LoopTimer& timer(const std::string& name);
    const LoopTimer& timer(const std::string& name) const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void buildPhrasePanel(QWidget* client);
    void buildFullAutoPanel(QWidget* client);
    void buildHiddenBoxes(QWidget* client);
    void buildMenus();
    void buildTimers();
    void load();
    void onResize();
    // The unload steps: typing timers off, the subclassing undone, the other forms unloaded.
    void unloadSteps();
    void finishUnload();
    void onMinimisedWhileRunning();
    void onOptionToggled(int index, bool firstPanel, bool checked);
    void onOptionClicked(int index, bool firstPanel);
    void selectOption(QRadioButton* option, bool checked);
    void onRunStateChanged(std::int16_t state);
    void fillCategoryList();
    bool openPhraseManager(std::int64_t id, const std::string& text, const std::string& type);
    void showTaskbarBand();
    void dockBeside(QWidget* dialog, int gapTwips);
    // Makes a docked dialog top-most while it overlaps the top-most main window, and gives it
    // back its own state once it no longer does.
    void keepAboveMain(ui::FormWindow& dialog, bool overMain);
    QAction* addItem(class QMenu* menu, const std::string& name, const char* caption);
    QAction* addWebItem(class QMenu* menu, const std::string& name);

    QMenuBar* m_menuBar = nullptr;
    QWidget* m_client = nullptr;
    QGroupBox* m_frameKF = nullptr;
    QGroupBox* m_frameSet = nullptr;
    QGroupBox* m_frameHistory = nullptr;
    QGroupBox* m_frametest = nullptr;
    QGroupBox* m_frameFenlei = nullptr;
    std::array<QRadioButton*, 3> m_option1{};
    std::array<QRadioButton*, 3> m_option2{};
    std::array<QLabel*, 3> m_labMode1{};
    std::array<QLabel*, 3> m_labMode2{};
    std::array<QLabel*, 2> m_label2{};
    QLineEdit* m_txtMyName = nullptr;
    QPushButton* m_cmdStart = nullptr;
    QPushButton* m_cmdStop = nullptr;
    QPushButton* m_command1 = nullptr;
    QLineEdit* m_txtKeyTest = nullptr;
    QPlainTextEdit* m_txtTestResult = nullptr;
    QPlainTextEdit* m_txtHistory = nullptr;
    QPlainTextEdit* m_txtFail = nullptr;
    QLineEdit* m_txtTemp = nullptr;
    QLineEdit* m_txtKey = nullptr;
    QLineEdit* m_txtSearch = nullptr;
    QListWidget* m_lstFenlei = nullptr;
    QPushButton* m_cmdCloseFenlei = nullptr;
    QWebEngineView* m_web = nullptr;
    std::unique_ptr<html::WebPage> m_webPage;
    QPointer<QWidget> m_lumoWidget;
    lumo::DLumo* m_lumo = nullptr;
    std::map<std::string, QAction*> m_menuItems;
    std::unique_ptr<frmTray> m_tray;
    std::map<std::string, std::unique_ptr<LoopTimer>> m_timers;
    std::unique_ptr<PhrasePanel> m_phrasePanel;
    engine::SuggestionSource m_lastSuggestion; // what the suggestions were built for last
    bool m_timer2Held = false;                 // a Timer2 tick waits for a delivery
    bool m_webSearchHeld = false;              // a TimerWebSearch tick waits for a delivery
    std::function<QWidget*()> m_phraseManagerForm;
    std::vector<QPointer<QWidget>> m_raisedDialogs; // docked over this window, top-most for it
    UpdateCheck m_updateCheck;                      // on TimConfirm

    int m_optionGuard = 0;                   // > 0 while the program itself selects options
    bool m_designChoice = false;             // the load choosing the design's mode
    QRadioButton* m_toggledByUser = nullptr; // the option the user's last choice selected
    bool m_inResize = false;
    bool m_restorePending = false;
    bool m_minimiseWarning = false; // the "do not minimise" box is up or waits to open
    enum class UnloadState { Loaded, Running, Done };
    UnloadState m_unload = UnloadState::Loaded;
    desktop::Hwnd m_ownHwnd = 0; // the window the shell hook subclassed
    std::function<void()> m_onUnloaded;
};

} // namespace qzn::mainwindow
