#pragma once
// The rating checker's panel "青禾宝->中差评工具": the grouped list of what the marketplace says
// about the buyer of the chat, docked at the left edge of the IM client's chat window and
// following it. Its window procedure is subclassed for the shell hook at load; its follow timer
// attaches the chat window in front, and its two readers read the chat's accounts and start
// the lookup of the hidden form FrmParent. A second face, the report form Frame2, stands in
// the same place.

#include "platform/desktop/Types.h"
#include "platform/loop/LoopTimer.h"
#include "platform/ui/Form.h"

#include <QPointer>

#include <array>
#include <functional>
#include <memory>
#include <string>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace qzn::rating {

class FrmParent;
class RatingList;
struct LookupReport;

inline constexpr int kPanelWidthTwips = 4150;
inline constexpr int kPanelHeightTwips = 7100;

class FrmWW : public ui::Form {
public:
    // Loads the panel: layout, skin, the list with its hint, the shell hook.
    FrmWW();
    ~FrmWW() override;

    // ---- public methods of the panel
    void setMyskinStyle(const std::string& myStyle);
    // Opens an http or https address in the web browser (issue of the report page).
    void openWeb(const std::string& url);

    // ---- procedures
    void attachChatWindow(desktop::Hwnd candidate);
    void onChatActivated(desktop::Hwnd foreground, desktop::Hwnd activated);
    void stopReaders();
    void dockPanel(desktop::Hwnd chat);
    void followChatWindow();
    void followTick();
    void readerTick();
    void workbenchTick();
    void readNamesBuyerWindow(desktop::Hwnd chat);
    // The buyer, or the empty text when nothing usable was read; the names come back too.
    std::string readNamesWorkbench(desktop::Hwnd workbench, std::string& buyer, std::string& own);

    // ---- commands
    void cmdStopClick();
    void cmdBadClick();
    void cmdBackClick();
    void command2Click();
    void command3Click();
    void txtIdClick();

    // The hidden form, made on first use.
    FrmParent& frmParent();
    FrmParent* frmParentIfMade() const { return m_parent.get(); }
    RatingList& list() { return *m_list; }
    void setNotice(const std::string& text);
    std::string notice() const;
    loop::LoopTimer& timer(const std::string& name);

    // ---- controls
    QGroupBox* Frame1() const { return m_frame1; }
    QGroupBox* Frame2() const { return m_frame2; }
    QWidget* Picasa() const { return m_picasa; }
    QLabel* LblNotice() const { return m_lblNotice; }
    QPushButton* cmdBad() const { return m_cmdBad; }
    QPushButton* cmdStop() const { return m_cmdStop; }
    QPushButton* CmdBack() const { return m_cmdBack; }
    QLineEdit* txtId() const { return m_txtId; }
    QPlainTextEdit* txtcon() const { return m_txtcon; }
    QRadioButton* OptID(int i) const { return m_optId.at(i); }
    QRadioButton* Option3(int i) const { return m_option3.at(i); }
    QPushButton* Command2() const { return m_command2; }
    QPushButton* Command3() const { return m_command3; }

    // Reader state.
    std::string lastLookupBuyer;
    std::string lastWorkbenchBuyer;
    int nameRetryCount = 0;

    // Called when a lookup has ended by itself, with what it left in the list.
    void setLookupHandler(std::function<void(const LookupReport&)> handler) {
        m_onLookup = std::move(handler);
    }

    // Called once the panel has unloaded; the program ends there.
    void setUnloadedHandler(std::function<void()> handler) { m_onUnloaded = std::move(handler); }
    bool unloaded() const { return m_unloaded; }

protected:
    void closeEvent(class QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void layoutPanel();
    void buildReportForm();
    void load();
    void startLookup(const std::string& buyer, const std::string& seller);
    void retryRule();
    bool panelHidden() const;
    void keepOnTop(bool onTop);
    desktop::LResult panelWndProc(desktop::Hwnd hwnd, desktop::Msg msg, desktop::WParam wParam,
                                  desktop::LParam lParam);

    QGroupBox* m_frame1 = nullptr;
    QGroupBox* m_frame2 = nullptr;
    QWidget* m_picasa = nullptr;
    QLabel* m_lblNotice = nullptr;
    QPushButton* m_cmdBad = nullptr;
    QPushButton* m_cmdStop = nullptr;
    QPushButton* m_cmdBack = nullptr;
    std::array<QLabel*, 3> m_imgOrg{};
    QLineEdit* m_txtId = nullptr;
    QPlainTextEdit* m_txtcon = nullptr;
    std::array<QRadioButton*, 3> m_optId{};
    std::array<QRadioButton*, 8> m_option3{};
    QPushButton* m_command2 = nullptr;
    QPushButton* m_command3 = nullptr;

    std::unique_ptr<RatingList> m_list;
    std::unique_ptr<FrmParent> m_parent;
    loop::LoopTimer m_timer1{"Timer1", 500};
    loop::LoopTimer m_timer2{"Timer2", 300};
    loop::LoopTimer m_timerListen{"TimerListen", 1000};
    bool m_inTimer1 = false;
    bool m_inTimerListen = false;
    bool m_inTimer2 = false;
    bool m_sending = false;
    desktop::Hwnd m_ownHwnd = 0;
    bool m_unloaded = false;
    std::function<void()> m_onUnloaded;
    std::function<void(const LookupReport&)> m_onLookup;
};

} // namespace qzn::rating
