/*
 * Keeps the panel docked next to a chat window and fills its list with the chat buyer's ratings.
 * The shell hook (panelWndProc) and Timer2's followTick attach the panel to chat windows; Timer1
 * reads names from chats of kind 1 and TimerListen from kind 2, and each read starts a lookup
 * through the hidden FrmParent, whose result goes to m_onLookup. Frame1 holds the list and the
 * on/off button, Frame2 the report form, and the two take turns on the same spot.
 * memory().checkerStopped gates every tick and the hook, so nothing follows or reads until the
 * button switches the checker on.
 */
#include "ratingchecker/forms/FrmWW.h"

#include "kefujiqiren/mainwindow/ModSkin.h"
#include "kefujiqiren/mainwindow/frmMSG.h"
#include "platform/desktop/Api.h"
#include "platform/loop/Loop.h"
#include "platform/process/Process.h"
#include "platform/skin/TextColours.h"
#include "platform/text/Chars.h"
#include "platform/ui/Twips.h"
#include "ratingchecker/app/ModRating.h"
#include "ratingchecker/app/PageFetch.h"
#include "ratingchecker/app/RatingEvent.h"
#include "ratingchecker/app/RatingList.h"
#include "ratingchecker/forms/FrmParent.h"
#include "ratingchecker/forms/PanelList.h"
#include "shared/ModChatWin.h"
#include "shared/ModFun.h"
#include "shared/ModGetWin.h"
#include "shared/ModHook.h"
#include "shared/ModJubao.h"
#include "shared/ModServer.h"
#include "shared/Modini.h"

#include <QCloseEvent>
#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

namespace qzn::rating {

namespace dt = qzn::desktop;

namespace {

// Design texts use CRLF line ends; the editor gets \n and the report turns them back into CRLF.
constexpr const char* kCrLf = "\r\n";
using shared::kNoReportServer;
using shared::kReportFailed;
constexpr const char* kIncomplete = shared::kReportIncomplete;
constexpr const char* kReported = shared::kReportSent;

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

QPushButton* button(QWidget* parent, const char* name, const char* caption, int l, int t, int w, int h) {
    auto* b = new QPushButton(QString::fromUtf8(caption), parent);
    b->setObjectName(QString::fromUtf8(name));
    ui::placeTwips(b, l, t, w, h);
    return b;
}

QLabel* label(QWidget* parent, const std::string& name, const char* caption, int l, int t, int w, int h) {
    auto* lab = new QLabel(QString::fromUtf8(caption), parent);
    lab->setObjectName(q(name));
    ui::placeTwips(lab, l, t, w, h);
    return lab;
}

// Both frames get the same rectangle; cmdBadClick and cmdBackClick show one and hide the other.
QGroupBox* frame(QWidget* parent, const char* name, const char* caption) {
    auto* f = new QGroupBox(QString::fromUtf8(caption), parent);
    f->setObjectName(QString::fromUtf8(name));
    ui::placeTwips(f, 100, 120, 3850, 6130);
    return f;
}

// The three small pictures handed to the list: a red, an amber and a green dot.
QImage dot(const QColor& colour) {
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(colour);
    p.setPen(colour.darker(130));
    p.drawEllipse(2, 2, 12, 12);
    return image;
}

// The white line above the report form's bottom buttons.
class WhiteLine : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(Qt::white);
        p.drawLine(0, 0, width(), 0);
    }
};

} // namespace

// Each tick is guarded by its own flag, so a tick that comes while the previous call to the same
// handler is still running returns at once.
FrmWW::FrmWW()
    : ui::Form({.name = "FrmWW",
                .caption = kPanelCaption,
                .borderStyle = ui::BorderStyle::FixedSingle,
                .maxButton = false}) {
    setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    m_timer1.onTick = [this] {
        if (m_inTimer1)
            return;
        m_inTimer1 = true;
        readerTick();
        m_inTimer1 = false;
    };
    m_timer2.onTick = [this] {
        if (m_inTimer2)
            return;
        m_inTimer2 = true;
        followTick();
        m_inTimer2 = false;
    };
    m_timerListen.onTick = [this] {
        if (m_inTimerListen)
            return;
        m_inTimerListen = true;
        workbenchTick();
        m_inTimerListen = false;
    };
    // Order matters: load uses the list, the dot pictures and the window handle, which need the
    // layout and the mirrored window in place.
    layoutPanel();
    formWindow().mirrorControls();
    load();
}

// Timers go off before the hidden form is released, so no tick reaches a half-destroyed panel; the
// window procedure is restored only while the handle is still a window.
FrmWW::~FrmWW() {
    m_timer1.setEnabled(false);
    m_timer2.setEnabled(false);
    m_timerListen.setEnabled(false);
    m_parent.reset();
    if (m_ownHwnd != 0 && dt::isWindow(m_ownHwnd))
        shared::restoreWndProc(m_ownHwnd);
}

// ---- layout

void FrmWW::layoutPanel() {
    formWindow().setOuterSizeTwips(kPanelWidthTwips, kPanelHeightTwips);
    // Taken after setting the outer size, so the panel cannot be resized.
    setFixedSize(size());
    // Until it is docked the panel stands where the system puts a new window, the work area's
    // top-left corner, with its caption bar on the screen.
    const dt::Rect work = dt::workArea();
    const dt::Rect outer = formWindow().outerRect();
    formWindow().setOuterRect({work.left, work.top, work.left + outer.width(), work.top + outer.height()});

    m_frame1 = frame(this, "Frame1", "中差评工具");
    m_frame2 = frame(this, "Frame2", "举报：提交恶意买家");
    m_frame2->hide();
    // The titles stand on the panel's own colour once a chat window is attached.
    skin::keepTitleReadable(m_frame1);
    skin::keepTitleReadable(m_frame2);

    // m_list owns the PanelList; its widget is the control placed in the frame.
    auto* list = new PanelList(m_frame1);
    m_picasa = list->widget();
    m_picasa->setObjectName(QStringLiteral("Picasa"));
    ui::placeTwips(m_picasa, 120, 240, 3600, 5400);
    m_list.reset(list);

    m_lblNotice = label(m_frame1, "LblNotice", " ", 888, 5760, 2535, 195);
    m_lblNotice->setAttribute(Qt::WA_TranslucentBackground);
    m_lblNotice->setAutoFillBackground(false);
    m_cmdBad = button(m_frame1, "cmdBad", "举报", 120, 5720, 735, 375);
    m_cmdStop = button(m_frame1, "cmdStop", "启用", 2860, 5720, 735, 375);
    m_cmdBack = button(m_frame2, "CmdBack", "返回", 2860, 5720, 735, 375);
    // The dot labels stay hidden; they only hold the three pictures load hands to the list.
    const QColor dots[3] = {QColor(220, 60, 50), QColor(235, 170, 40), QColor(70, 170, 80)};
    for (int i = 0; i < 3; ++i) {
        m_imgOrg[i] = label(this, ui::arrayName("imgOrg", i), "", 0, 0, 240, 240);
        m_imgOrg[i]->setPixmap(QPixmap::fromImage(dot(dots[i])));
        m_imgOrg[i]->hide();
    }
    buildReportForm();

    connect(m_cmdStop, &QPushButton::clicked, this, [this] { cmdStopClick(); });
    connect(m_cmdBad, &QPushButton::clicked, this, [this] { cmdBadClick(); });
    connect(m_cmdBack, &QPushButton::clicked, this, [this] { cmdBackClick(); });
}

void FrmWW::buildReportForm() {
    QWidget* f = m_frame2;
    QLabel* account = label(f, ui::arrayName("Label1", 0), "账号(ID)", 120, 525, 975, 195);
    QFont bold(QStringLiteral("宋体"));
    bold.setPointSize(9);
    bold.setBold(true);
    account->setFont(bold);
    m_txtId = new QLineEdit(f);
    m_txtId->setObjectName(QStringLiteral("txtId"));
    ui::placeTwips(m_txtId, 960, 480, 1335, 270);
    m_txtId->installEventFilter(this);
    const int siteHeights[3] = {375, 375, 255};
    for (int i = 0; i < 3; ++i) {
        m_optId[i] = new QRadioButton(QString::fromUtf8(shared::kReportSites[i]), f);
        m_optId[i]->setObjectName(q(ui::arrayName("OptID", i)));
        ui::placeTwips(m_optId[i], 2640, shared::kReportSiteTops[i], 975, siteHeights[i]);
        // Only the first site can be chosen, and it is checked below.
        m_optId[i]->setEnabled(i == 0);
    }
    m_optId[0]->setChecked(true);
    label(f, ui::arrayName("Label1", 1), "举报原因：", 120, 1125, 975, 195);
    auto* frame4 = new QGroupBox(f);
    frame4->setObjectName(QStringLiteral("Frame4"));
    ui::placeTwips(frame4, 50, 1320, 3735, 1335);
    for (int i = 0; i < 8; ++i) {
        m_option3[i] = new QRadioButton(QString::fromUtf8(shared::kReportReasons[i].caption), frame4);
        m_option3[i]->setObjectName(q(ui::arrayName("Option3", i)));
        ui::placeTwips(m_option3[i], shared::kReportReasons[i].left, shared::kReportReasons[i].top,
                       shared::kReportReasons[i].width, 255);
    }
    // The sixth reason (index 5) is the default choice.
    m_option3[5]->setChecked(true);
    label(f, ui::arrayName("Label1", 2), "证据材料与其他补充", 120, 2760, 2175, 195);
    m_txtcon = new QPlainTextEdit(f);
    m_txtcon->setObjectName(QStringLiteral("txtcon"));
    ui::placeTwips(m_txtcon, 120, 3060, 3615, 1215);
    m_txtcon->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_txtcon->setPlainText(q(text::replace(shared::kEvidenceDesignText, kCrLf, "\n")));
    QLabel* note =
        label(f, ui::arrayName("Label1", 3), "注意：真实、详细的过程描述有助于其他卖家避免类似遭遇。谢谢！",
              240, 4320, 3255, 555);
    note->setWordWrap(true);
    m_command3 = button(f, "Command3", "提  交", 1320, 5040, 1215, 375);
    auto* line = new WhiteLine(f);
    ui::placeTwips(line, 0, 5520, 3840, 15);
    m_command2 = button(f, "Command2", "他人的举报", 120, 5640, 1095, 375);
    // The design's button holds its five characters with little room to spare; a skin's wide
    // padding would cut both ends off.
    m_command2->setStyleSheet(QStringLiteral("QPushButton { padding-left: 2px; padding-right: 2px; }"));
    connect(m_command3, &QPushButton::clicked, this, [this] { command3Click(); });
    connect(m_command2, &QPushButton::clicked, this, [this] { command2Click(); });
}

// The checker starts stopped, so Timer2 runs from here but followTick returns until the button
// turns the checker on. The hook goes on the panel's own window, and panelWndProc then sees shell
// notices.
void FrmWW::load() {
    setMyskinStyle(shared::readIni("skin", "style", memory().iniPath));
    setNotice(" ");
    memory().checkerStopped = true;
    auto* list = static_cast<PanelList*>(m_list.get());
    list->initialize(
        {m_imgOrg[0]->pixmap().toImage(), m_imgOrg[1]->pixmap().toImage(), m_imgOrg[2]->pixmap().toImage()});
    m_ownHwnd = hwnd();
    shared::installShellHook(m_ownHwnd,
                             dt::makeWndProc([this](dt::Hwnd h, dt::Msg m, dt::WParam w, dt::LParam l) {
                                 return panelWndProc(h, m, w, l);
                             }));
    m_timer2.setEnabled(true);
    // The hidden form with its browser is made now rather than at the first chat window: the web
    // engine's start takes a moment, and a lookup must not lose it while the chat is open.
    frmParent();
    loop::doEvents();
    // Events are pumped once and the thread then sleeps 300 ms without pumping, giving the
    // browser's start time before any tick.
    loop::sleepNoPump(300);
}

void FrmWW::setMyskinStyle(const std::string& myStyle) {
    mainwindow::setMyskinStyle(myStyle);
}

void FrmWW::closeEvent(QCloseEvent* event) {
    // The first close does the teardown and marks the panel unloaded; a repeated close is simply
    // accepted.
    if (m_unloaded) {
        event->accept();
        return;
    }
    m_unloaded = true;
    loop::doEvents();
    loop::sleepNoPump(100);
    m_timer1.setEnabled(false);
    m_timer2.setEnabled(false);
    m_timerListen.setEnabled(false);
    if (m_ownHwnd != 0)
        shared::restoreWndProc(m_ownHwnd);
    // The other forms, the last loaded first; the panel, the first loaded, is not visited.
    const auto forms = ui::loadedForms();
    // Counts down: with three forms i takes 2, 1, 0. The list is read again on each pass because
    // unloading one form can unload others.
    for (std::size_t i = forms.size(); i-- > 0;) {
        const auto now = ui::loadedForms();
        if (std::find(now.begin(), now.end(), forms[i]) == now.end() || forms[i] == &formWindow())
            continue;
        forms[i]->unload();
    }
    m_parent.reset();
    event->accept();
    if (m_onUnloaded)
        loop::post([fn = m_onUnloaded] { fn(); });
}

bool FrmWW::eventFilter(QObject* watched, QEvent* event) {
    // A click in the account box is caught on release so that txtIdClick can clear the prompt
    // text.
    if (watched == m_txtId && event->type() == QEvent::MouseButtonRelease)
        txtIdClick();
    return ui::Form::eventFilter(watched, event);
}

// ---- the status line and the timers

void FrmWW::setNotice(const std::string& text) {
    m_lblNotice->setText(q(text));
    formWindow().syncTexts();
}

std::string FrmWW::notice() const {
    return m_lblNotice->text().toStdString();
}

// Any name other than Timer1 or TimerListen returns Timer2.
loop::LoopTimer& FrmWW::timer(const std::string& name) {
    if (name == "Timer1")
        return m_timer1;
    if (name == "TimerListen")
        return m_timerListen;
    return m_timer2;
}

// Made once on first call; the lookup's notices go to the status line, and when it finishes the
// buyer's report is built from the list and passed to m_onLookup if one is set.
FrmParent& FrmWW::frmParent() {
    if (!m_parent) {
        RatingLookup::View view;
        view.setNotice = [this](const std::string& text) { setNotice(text); };
        view.showToast = [](const std::string& text) { mainwindow::showToast(text); };
        m_parent = std::make_unique<FrmParent>(*m_list, std::move(view));
        m_parent->lookup().onFinished = [this](const std::string& buyer, bool warned) {
            if (m_onLookup)
                m_onLookup(reportOf(*m_list, buyer, warned));
        };
    }
    return *m_parent;
}

// Stops Timer1 and the lookup's own stage timers only; TimerListen keeps running.
void FrmWW::stopReaders() {
    m_timer1.setEnabled(false);
    frmParent().lookup().stopStages();
    setNotice("");
}

// On Windows a program in the background cannot take the foreground from the chat window; the
// desktop here has no such lock, so the panel shows itself and changes its top-most state
// without activating itself, and the chat window stays in front.
void FrmWW::keepOnTop(bool onTop) {
    dt::setWindowPos(hwnd(), onTop ? dt::HWND_TOPMOST : dt::HWND_NOTOPMOST, 0, 0, 0, 0,
                     dt::SWP_NOMOVE | dt::SWP_NOSIZE | dt::SWP_NOACTIVATE);
}

bool FrmWW::panelHidden() const {
    return shared::isWindowHidden(hwnd());
}

// ---- following the chat window

void FrmWW::followTick() {
    // Checks in order: stopped; nothing attached, so try the foreground window; chat hidden, so
    // leave the panel as it is; panel hidden, so hide the form; otherwise show without activating
    // and follow.
    if (memory().checkerStopped)
        return;
    const dt::Hwnd foreground = dt::getForegroundWindow();
    if (shared::curChatHwnd == 0) {
        attachChatWindow(foreground);
        return;
    }
    if (shared::isWindowHidden(shared::curChatHwnd))
        return;
    if (panelHidden()) {
        hide();
        return;
    }
    if (!dt::isWindowVisible(hwnd()))
        dt::showWindow(hwnd(), dt::SW_SHOWNA);
    followChatWindow();
}

void FrmWW::followChatWindow() {
    if (shared::curChatHwnd == 0 || shared::isWindowHidden(shared::curChatHwnd))
        return;
    const dt::Hwnd foreground = dt::getForegroundWindow();
    // Nothing moves while the panel itself is in front, minimized or invisible.
    if (foreground == hwnd() || dt::isIconic(hwnd()) || !dt::isWindowVisible(hwnd()))
        return;
    if (foreground == shared::curChatHwnd)
        dockPanel(shared::curChatHwnd);
    else
        keepOnTop(false);
}

void FrmWW::dockPanel(dt::Hwnd chat) {
    dt::Rect r;
    if (!dt::getWindowRect(chat, r))
        r = {};
    if (r.left < 10 || r.top < 10)
        return;
    const int tpp = ui::twipsPerPixel();
    int offset = 0;
    // Offsets are in twips: 648 below the chat's top for kind 1, 20 for kind 2; other kinds are
    // not docked.
    if (shared::curChatKind == 1)
        offset = 648;
    else if (shared::curChatKind == 2)
        offset = 20;
    else
        return;
    // The panel's right edge meets the chat's left edge. Example: 15 twips per pixel, chat at
    // (400, 100), panel 4000 twips wide, kind 1: left = 6000 - 4000 = 2000 twips, top = 1500 + 648
    // = 2148 twips.
    const int left = r.left * tpp - formWindow().widthTwips();
    const int top = r.top * tpp + offset;
    // Compared where the desktop can place it, in whole pixels.
    if (ui::twipsToPixels(formWindow().leftTwips()) == ui::twipsToPixels(left) &&
        ui::twipsToPixels(formWindow().topTwips()) == ui::twipsToPixels(top))
        return;
    // Moved as the chat window's neighbour, without taking the foreground from it.
    dt::setWindowPos(hwnd(), 0, ui::twipsToPixels(left), ui::twipsToPixels(top), 0, 0,
                     dt::SWP_NOSIZE | dt::SWP_NOZORDER | dt::SWP_NOACTIVATE);
}

void FrmWW::attachChatWindow(dt::Hwnd candidate) {
    const dt::Hwnd r = shared::findChatWindow(candidate);
    // Only a window that is itself the chat window found for it is attached.
    if (r == 0 || r != candidate)
        return;
    stopReaders();
    // Both groups and the headers are cleared so nothing from the previous chat shows.
    clearGroup(*m_list, 0);
    clearGroup(*m_list, 1);
    resetHeaders(*m_list);
    dt::showWindow(hwnd(), dt::SW_SHOWNA);
    dockPanel(r);
    // A sheet of the panel's own: the skin's sheet colours every widget and would override a
    // palette. Only the panel's own surface and what its frames' titles stand on (a skin may draw
    // them across the frame's border); the frames keep the skin's look.
    setStyleSheet(
        QStringLiteral("#FrmWW, #FrmWW > QGroupBox::title { background-color: rgb(186, 226, 238); }"));
    // Kind 2 records the window as the workbench and runs TimerListen beside Timer2; kind 1 runs
    // Timer1. The chat handle is stored last.
    if (shared::curChatKind == 2) {
        memory().workbenchHwnd = candidate;
        m_timer2.setEnabled(true);
        m_timerListen.setEnabled(true);
    } else if (shared::curChatKind == 1) {
        m_timer1.setEnabled(true);
    }
    shared::curChatHwnd = candidate;
}

void FrmWW::onChatActivated(dt::Hwnd foreground, dt::Hwnd activated) {
    // Readers stop first, so each activation begins a fresh name read.
    stopReaders();
    if (foreground == shared::curChatHwnd) {
        keepOnTop(true);
        if (shared::curChatKind == 1) {
            m_timer1.setEnabled(true);
        } else if (shared::curChatKind == 2) {
            memory().workbenchHwnd = activated;
            m_timerListen.setEnabled(true);
            m_timer2.setEnabled(true);
        }
        return;
    }
    const dt::Hwnd r = shared::findChatWindow(foreground);
    // Another chat window coming to the front becomes the attached one; its groups are cleared,
    // but unlike attachChatWindow the headers are kept.
    if (r != 0 && r == foreground) {
        clearGroup(*m_list, 0);
        clearGroup(*m_list, 1);
        shared::curChatHwnd = foreground;
        if (shared::curChatKind == 1) {
            m_timer1.setEnabled(true);
        } else if (shared::curChatKind == 2) {
            memory().workbenchHwnd = foreground;
            m_timerListen.setEnabled(true);
            m_timer2.setEnabled(true);
        }
        keepOnTop(true);
        return;
    }
    keepOnTop(false);
}

dt::LResult FrmWW::panelWndProc(dt::Hwnd h, dt::Msg msg, dt::WParam wParam, dt::LParam lParam) {
    // Shell notices are handled only while the panel is visible, not minimized and the checker
    // runs; every message then goes on to the saved window procedure.
    if (shared::isShellNotice(msg) && dt::isWindowVisible(h) && !dt::isIconic(h) &&
        !memory().checkerStopped) {
        const dt::Hwnd foreground = dt::getForegroundWindow();
        const auto target = static_cast<dt::Hwnd>(lParam);
        switch (wParam) {
        case dt::HSHELL_WINDOWCREATED:
            attachChatWindow(target);
            break;
        case dt::HSHELL_WINDOWDESTROYED:
        case dt::HSHELL_ENDTASK:
            // Forgetting the chat lets the next followTick attach the foreground window.
            if (target == shared::curChatHwnd) {
                keepOnTop(false);
                shared::curChatHwnd = 0;
            }
            break;
        case dt::HSHELL_WINDOWACTIVATED:
            onChatActivated(foreground, target);
            break;
        case dt::HSHELL_WINDOWREPLACED:
            if (target == shared::curChatHwnd)
                keepOnTop(false);
            break;
        case dt::HSHELL_WINDOWREPLACING:
            if (target == shared::curChatHwnd)
                keepOnTop(true);
            break;
        default:
            break;
        }
    }
    return shared::callSavedWndProc(h, msg, wParam, lParam);
}

// ---- the readers

void FrmWW::readerTick() {
    // No name reads while buyer windows are not being accepted.
    if (memory().checkerStopped || !shared::acceptBuyerWindows)
        return;
    setNotice("初始化聊天对象的信息");
    readNamesBuyerWindow(shared::curChatHwnd);
}

void FrmWW::retryRule() {
    // The counter is checked before it grows: at 4 the timer stops, the counter goes to 0 and ends
    // at 1.
    if (nameRetryCount > 3) {
        m_timer1.setEnabled(false);
        setNotice("");
        nameRetryCount = 0;
    }
    ++nameRetryCount;
}

void FrmWW::startLookup(const std::string& buyer, const std::string& seller) {
    clearGroup(*m_list, 0);
    clearGroup(*m_list, 1);
    fillHeaderNames(buyer, seller, *m_list);
    m_list->redrawAll();
}

void FrmWW::readNamesBuyerWindow(dt::Hwnd chat) {
    shared::waitSeconds(1);
    bool found = false;
    dt::Hwnd pane = 0;
    // found and pane come back through the reference arguments.
    shared::findIeDocument(chat, 2, found, pane);
    std::string buyer;
    std::string seller;
    if (found) {
        if (!shared::readChatNames(pane, buyer, seller)) {
            retryRule();
            return;
        }
        buyer = text::trim(buyer);
        seller = text::trim(seller);
        const html::DocumentPtr again = shared::getIeDocument(pane);
        // The document is fetched again and must still hold elements, else the read counts as
        // failed.
        if (!again || again->all().empty()) {
            retryRule();
            return;
        }
    }
    // A lookup starts only for a new buyer: both names read, and the buyer differs from the
    // current and the last looked-up buyer. Timer1 goes off first so no second read runs during
    // the lookup.
    if (found && !buyer.empty() && !seller.empty() && buyer != memory().curBuyerName &&
        buyer != lastLookupBuyer) {
        memory().curOwnName = seller;
        m_timer1.setEnabled(false);
        startLookup(buyer, seller);
        setNotice("正在获取对方的中差评...");
        if (!frmParent().getPingJia(buyer, seller)) {
            // No request could be made: a failed read, and the buyer is not taken as looked up.
            retryRule();
            return;
        }
        nameRetryCount = 0;
        memory().curBuyerName = buyer;
        lastLookupBuyer = buyer;
        return;
    }
    // A read with no new buyer counts twice, here and in retryRule: from 0 the counter runs 2, 4,
    // then on the third such tick Timer1 stops.
    ++nameRetryCount;
    retryRule();
}

void FrmWW::workbenchTick() {
    if (memory().checkerStopped)
        return;
    const dt::Hwnd workbench = memory().workbenchHwnd;
    // Once the workbench is gone, listening stops and the last buyer is forgotten, so the same
    // buyer is looked up again after the next attach.
    if (workbench == 0 || !dt::isWindow(workbench)) {
        memory().workbenchHwnd = 0;
        m_timerListen.setEnabled(false);
        lastWorkbenchBuyer.clear();
        setNotice("");
        return;
    }
    std::string buyer;
    std::string own;
    const std::string read = readNamesWorkbench(workbench, buyer, own);
    if (read.empty() || read == lastWorkbenchBuyer)
        return;
    setNotice("...客服初始化聊天对象的信息......");
    startLookup(read, own);
    setNotice("...正在获取对方的中差评......");
    frmParent().getPingJia(read, own);
    // Recorded whatever getPingJia returns, so the same buyer is not read again until another one
    // appears.
    lastWorkbenchBuyer = read;
}

std::string FrmWW::readNamesWorkbench(dt::Hwnd workbench, std::string& buyer, std::string& own) {
    shared::waitSeconds(1);
    bool found = false;
    dt::Hwnd pane = 0;
    shared::findIeDocument(workbench, 2, found, pane);
    if (!found)
        return {};
    std::string b;
    std::string o;
    if (!shared::readChatNames(pane, b, o))
        return {};
    b = text::trim(b);
    o = text::trim(o);
    const html::DocumentPtr again = shared::getIeDocument(pane);
    if (!again || again->all().empty())
        return {};
    // A missing name, or an own name of 20 or more in text::len's count, gives an empty result.
    if (b.empty() || o.empty() || text::len(o) >= 20)
        return {};
    memory().curOwnName = o;
    memory().curBuyerName = b;
    buyer = b;
    own = o;
    return b;
}

// ---- commands

void FrmWW::cmdStopClick() {
    // The caption holds the state: while the checker runs the button shows the caption that stops
    // it, and any other caption means stopped.
    if (m_cmdStop->text() != QStringLiteral("停用")) {
        memory().checkerStopped = false;
        m_cmdStop->setText(QStringLiteral("停用"));
    } else {
        memory().checkerStopped = true;
        m_cmdStop->setText(QStringLiteral("启用"));
    }
    formWindow().syncTexts();
}

void FrmWW::cmdBadClick() {
    m_frame2->show();
    m_frame1->hide();
}

void FrmWW::cmdBackClick() {
    m_frame1->show();
    m_frame2->hide();
}

void FrmWW::txtIdClick() {
    if (m_txtId->text() == QStringLiteral("请输入.."))
        m_txtId->clear();
}

void FrmWW::command2Click() {
    shared::openReportsPage();
}

void FrmWW::openWeb(const std::string& url) {
    shared::openWeb(url);
}

void FrmWW::command3Click() {
    if (m_sending)
        return;
    const std::string account = m_txtId->text().toStdString();
    const std::string evidence = text::replace(m_txtcon->toPlainText().toStdString(), "\n", kCrLf);
    // Both the account and the evidence are required; without them the panel shows the incomplete
    // notice and goes back to Frame1.
    if (account.empty() || evidence.empty()) {
        setNotice(kIncomplete);
        cmdBackClick();
        return;
    }
    shared::BadBuyerReport report;
    report.account = account;
    // With no site checked fromSite stays 3, one past the three options; the reason likewise stays
    // 8.
    report.fromSite = 3;
    for (int i = 0; i < 3; ++i)
        if (m_optId[i]->isChecked()) {
            report.fromSite = i;
            break;
        }
    report.reason = 8;
    for (int i = 0; i < 8; ++i)
        if (m_option3[i]->isChecked()) {
            report.reason = i;
            break;
        }
    report.evidence = evidence;
    report.ownName = memory().curOwnName;
    // An empty URL means no report server, and nothing is sent.
    const std::string url = shared::reportRequestUrl(report);
    if (url.empty()) {
        setNotice(kNoReportServer);
        cmdBackClick();
        return;
    }
    // One report per press: the button stays off until the answer or the time-out.
    m_sending = true;
    m_command3->setEnabled(false);
    // The fetch reports its progress on the status line while it runs.
    const PageAnswer answer = fetchPage(url, [this](const std::string& text) { setNotice(text); });
    m_command3->setEnabled(true);
    m_sending = false;
    if (answer.ok()) {
        setNotice(kReported);
        mainwindow::showToast(kReported);
        m_txtId->clear();
        m_txtcon->clear();
    } else {
        // What the seller typed stays for another try.
        setNotice(kReportFailed);
    }
    // Every path that gets this far returns to Frame1.
    cmdBackClick();
}

} // namespace qzn::rating
