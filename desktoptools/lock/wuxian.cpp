#include "desktoptools/lock/wuxian.h"

#include "desktoptools/FormLook.h"
#include "desktoptools/lock/LockDesk.h"
#include "desktoptools/lock/PasswordBox.h"
#include "platform/desktop/Api.h"
#include "platform/ui/KeyboardGrab.h"
#include "platform/ui/Twips.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

namespace qzn::lock {

namespace {

// The warning text's size, and the smallest it is shown at when it is long.
constexpr int kTipPoints = 36;
constexpr int kLeastTipPoints = 12;
// Right after the map the window may not be viewable yet, and another client may hold the
// keyboard for a moment: a refused grab is tried again every 100 ms for up to 5 seconds from the
// last time the keyboard was held (or from the lock), then with each refresh of the lock screen.
constexpr int kGrabRetries = 50;
constexpr const char* kSlogan = "青禾宝-智能客服助手--支持旺旺、QQ等聊天工具,提高E客服工作效率，从禾宝开始。";

// The screens' extent in pixels from the top-left corner: the desktop's screen and every screen
// Qt knows, so that the window covers all of them.
QRect coveredArea() {
    QRect area(0, 0, desktop::getSystemMetrics(desktop::SM_CXSCREEN),
               desktop::getSystemMetrics(desktop::SM_CYSCREEN));
    if (QScreen* screen = QGuiApplication::primaryScreen())
        area = area.united(screen->virtualGeometry());
    return QRect(0, 0, area.right() + 1, area.bottom() + 1);
}

} // namespace

wuxian::wuxian(LockGlobals& globals, QWidget* parent)
    : ui::Form({.name = "wuxian",
                .caption = "Form2",
                .borderStyle = ui::BorderStyle::None,
                .minButton = false,
                .maxButton = false,
                .showInTaskbar = false},
               parent),
      m_g(globals) {
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    // Top-most on the desktop too before the first show: a form takes the desktop window's state
    // while hidden, and a real window whose flags change before it maps is made anew at the map,
    // without the state that keeps it out of the taskbar.
    formWindow().setTopmost(true);
    setAutoFillBackground(true);
    setGeometry(coveredArea());

    // The controls stand in a panel at the middle of the desktop's screen.
    const int screenW = desktop::getSystemMetrics(desktop::SM_CXSCREEN);
    const int screenH = desktop::getSystemMetrics(desktop::SM_CYSCREEN);
    m_panel = new QWidget(this);
    const QSize panel(ui::twipsToPixels(9000), ui::twipsToPixels(4200));
    m_panel->setGeometry((screenW - panel.width()) / 2, (screenH - panel.height()) / 2, panel.width(),
                         panel.height());

    m_label1 = new QLabel(QStringLiteral("非管理员勿动！"), m_panel);
    m_label1->setObjectName(QStringLiteral("Label1"));
    desktoptools::setLabelLook(m_label1, QColor(Qt::black), kTipPoints, true);
    m_label1->setAlignment(Qt::AlignCenter);
    m_label1->setWordWrap(true);
    ui::placeTwips(m_label1, 0, 0, 9000, 1800);

    m_label2 = new QLabel(QStringLiteral("输入解锁密码："), m_panel);
    m_label2->setObjectName(QStringLiteral("Label2"));
    ui::placeTwips(m_label2, 1200, 2160, 1800, 330);
    m_text1 = new QLineEdit(m_panel);
    m_text1->setObjectName(QStringLiteral("Text1"));
    makePasswordBox(m_text1);
    m_text1->setToolTip(QStringLiteral("请输入解锁密码！"));
    ui::placeTwips(m_text1, 3000, 2130, 3000, 360);
    m_command1 = new QPushButton(QStringLiteral("取消锁定"), m_panel);
    m_command1->setObjectName(QStringLiteral("Command1"));
    ui::placeTwips(m_command1, 6200, 2100, 1400, 420);
    m_passcuwu = new QLabel(m_panel);
    m_passcuwu->setObjectName(QStringLiteral("passcuwu"));
    m_passcuwu->setAlignment(Qt::AlignCenter);
    desktoptools::setLabelLook(m_passcuwu, QColor(Qt::red), 12, true);
    ui::placeTwips(m_passcuwu, 0, 2700, 9000, 360);

    m_label5 = new QLabel(QString::fromUtf8(kSlogan), this);
    m_label5->setObjectName(QStringLiteral("Label5"));
    desktoptools::setLabelLook(m_label5, QColor(0x1f, 0x4e, 0x79), 20, true);
    m_label5->adjustSize();
    m_label5->move(0, std::max(0, screenH - m_label5->height() - 80));
    m_sloganLeft = 0;

    connect(m_command1, &QPushButton::clicked, this, [this] { Command1Click(); });
    connect(m_text1, &QLineEdit::returnPressed, this, [this] { Command1Click(); });
    m_timer1.onTick = [this] { Timer1Tick(); };
    m_timer3.onTick = [this] { Timer3Tick(); };
    m_timer4.onTick = [this] { Timer4Tick(); };
    m_grabRetry.onTick = [this] {
        --m_grabRetriesLeft;
        holdKeyboard();
    };
    formWindow().mirrorControls();
}

wuxian::~wuxian() {
    letKeyboardGo();
    if (m_clipped)
        lockScreenTerminate();
}

void wuxian::showLocked() {
    show();
    load();
    // The unlock box takes the keyboard at once, whatever window was active before.
    raise();
    activateWindow();
    m_text1->setFocus();
    m_holdingKeyboard = true;
    m_grabRetriesLeft = kGrabRetries;
    holdKeyboard();
}

void wuxian::holdKeyboard() {
    if (!m_holdingKeyboard)
        return;
    const ui::KeyboardGrab::Result result = ui::keyboardGrab().grab(m_text1);
    if (result == ui::KeyboardGrab::Result::Held)
        m_grabRetriesLeft = kGrabRetries;
    const bool retry = result == ui::KeyboardGrab::Result::Refused && m_grabRetriesLeft > 0;
    if (retry != m_grabRetry.enabled())
        m_grabRetry.setEnabled(retry);
}

void wuxian::letKeyboardGo() {
    if (!m_holdingKeyboard)
        return;
    m_holdingKeyboard = false;
    m_grabRetry.setEnabled(false);
    ui::keyboardGrab().release(m_text1);
}

void wuxian::load() {
    if (m_loaded)
        return;
    m_loaded = true;
    setWindowOpacity(kLockAlpha / 255.0);
    const ui::FormWindow& f = formWindow();
    lockScreenLoad(hwnd(), f.leftTwips(), f.topTwips(), f.widthTwips(), f.heightTwips());
    m_clipped = true;
    m_timer1.setEnabled(true);
    m_timer3.setEnabled(true);
    m_timer4.setEnabled(true);
}

void wuxian::Command1Click() {
    if (m_unlocked)
        return;
    const std::string entry = m_text1->text().toStdString();
    const UnlockCheck::Answer answer = m_g.unlock.check(m_g.lockPassword, entry);
    if (answer.outcome != UnlockCheck::Outcome::Right) {
        ui::setCaption(m_passcuwu, QString::fromStdString(answer.message));
        if (answer.outcome == UnlockCheck::Outcome::Wrong)
            m_text1->clear();
        m_text1->setFocus();
        return;
    }
    m_unlocked = true;
    letKeyboardGo();
    leaveLockedState(m_g);
    unload();
}

void wuxian::unload() {
    m_timer1.setEnabled(false);
    m_timer3.setEnabled(false);
    m_timer4.setEnabled(false);
    formWindow().unload();
}

void wuxian::Timer1Tick() {
    const QString tip = QString::fromStdString(m_g.lockTip);
    if (tip != m_label1->text() || m_tipPoints == 0) {
        // A long warning text is shown smaller rather than cut.
        m_tipPoints = desktoptools::fittingPoints(m_label1, tip, kTipPoints, kLeastTipPoints, true);
        m_label1->setAlignment(m_tipPoints > kLeastTipPoints ? Qt::AlignCenter
                                                             : Qt::AlignHCenter | Qt::AlignTop);
    }
    const int r = desktoptools::randomBit();
    desktoptools::setLabelLook(m_label1, QColor(r * 255, r * 155, r * 255), m_tipPoints, true);
    ui::setCaption(m_label1, tip);
}

void wuxian::Timer3Tick() {
    lockScreenRefresh(hwnd());
    // Made top-most again it is the active window again, as on the desktop; a keyboard the
    // server took back (the window unmapped for a moment, a grab of Qt's own let go) is held again.
    if (!isActiveWindow())
        activateWindow();
    holdKeyboard();
}

void wuxian::Timer4Tick() {
    const int width = ui::widthTwips(m_label5);
    if (m_sloganLeft + width > 0)
        m_sloganLeft -= 6;
    else
        m_sloganLeft = width;
    ui::moveTwips(m_label5, m_sloganLeft, ui::topTwips(m_label5));
}

void wuxian::closeEvent(QCloseEvent* event) {
    if (!m_unlocked) {
        event->ignore();
        return;
    }
    event->accept();
    lockScreenUnload();
    if (onUnloaded) {
        auto unloaded = onUnloaded;
        loop::post(unloaded);
    }
}

} // namespace qzn::lock
