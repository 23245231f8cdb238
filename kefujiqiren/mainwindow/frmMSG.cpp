#include "kefujiqiren/mainwindow/frmMSG.h"

#include "platform/desktop/Api.h"
#include "platform/loop/Loop.h"
#include "platform/skin/TextColours.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPointer>

namespace qzn::mainwindow {

namespace {

int toPixels(int twips) {
    return desktop::twipsToPixels(twips);
}

struct TwipsArea {
    int left = 0, top = 0, right = 0, bottom = 0;
};

// The desktop's work area (the screen less the taskbar), in twips.
TwipsArea workAreaTwips() {
    const desktop::Rect r = desktop::workArea();
    return {desktop::pixelsToTwips(r.left), desktop::pixelsToTwips(r.top), desktop::pixelsToTwips(r.right),
            desktop::pixelsToTwips(r.bottom)};
}

QColor fromBgr(std::uint32_t bgr) {
    return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

} // namespace

ToastDesign ToastDesign::assistant() {
    ToastDesign d;
    d.caption = "青禾宝-->温馨提示";
    d.sizable = true;
    d.clientWidth = 2745;
    d.clientHeight = 1155;
    d.labelLeft = 0;
    d.labelTop = 120;
    d.labelWidth = 2775;
    d.labelHeight = 975;
    return d;
}

ToastDesign ToastDesign::ratingChecker() {
    ToastDesign d;
    d.caption = "青禾宝-消息";
    d.sizable = false;
    d.clientWidth = 2340;
    d.clientHeight = 1335;
    d.labelLeft = 240;
    d.labelTop = 120;
    d.labelWidth = 2055;
    d.labelHeight = 735;
    return d;
}

frmMSG::frmMSG(ToastDesign design, QWidget* parent)
    : ui::Form({.name = "frmMSG",
                .caption = design.caption,
                .borderStyle =
                    design.sizable ? ui::BorderStyle::SizableToolWindow : ui::BorderStyle::FixedToolWindow,
                .minButton = false,
                .maxButton = false,
                .showInTaskbar = false},
               parent),
      m_design(std::move(design)) {
    // A tool window with a caption and its close button only, that never takes the focus.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::WindowDoesNotAcceptFocus);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    const QSize client(toPixels(m_design.clientWidth), toPixels(m_design.clientHeight));
    if (!m_design.sizable)
        setFixedSize(client);
    formWindow().setClientSizeTwips(m_design.clientWidth, m_design.clientHeight);

    m_labMSG = new QLabel(this);
    m_labMSG->setObjectName(QStringLiteral("LabMSG"));
    m_labMSG->setGeometry(toPixels(m_design.labelLeft), toPixels(m_design.labelTop),
                          toPixels(m_design.labelWidth), toPixels(m_design.labelHeight));
    // The callers' messages (a notice from the update server, a buyer's account) as they stand.
    m_labMSG->setTextFormat(Qt::PlainText);
    ui::setCaption(m_labMSG, QString::fromStdString(m_design.labelText));
    m_labMSG->setWordWrap(true);
    m_labMSG->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_labMSG->setAutoFillBackground(false);
    m_labMSG->setAttribute(Qt::WA_TranslucentBackground);
    QFont font(QString::fromStdString(m_design.fontName));
    font.setPointSize(m_design.fontPoints);
    m_labMSG->setFont(font);
    skin::setTextColour(m_labMSG, fromBgr(m_design.labelColour), QStringLiteral("background: transparent;"));
    m_labMSG->setFocusPolicy(Qt::NoFocus);
}

frmMSG::~frmMSG() {
    if (m_timer1 != 0)
        loop::current().killTimer(m_timer1);
}

void frmMSG::setMessage(const std::string& text) {
    if (!m_loaded)
        load();
    QString shown = QString::fromStdString(text);
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    ui::setCaption(m_labMSG, shown);
}

void frmMSG::showToast() {
    if (!m_loaded)
        load();
    show();
}

void frmMSG::load() {
    formWindow().load();
    m_loaded = true;
    ui::setCaption(m_labMSG, QString::fromStdString(m_design.labelText));
    const TwipsArea area = workAreaTwips();
    // Just below the work area at its right edge.
    m_left = area.right - formWindow().widthTwips();
    m_top = area.bottom;
    formWindow().moveTwips(m_left, m_top);
    m_toastSlide = 0;
    m_toastTicks = 0;
    if (m_timer1 == 0)
        m_timer1 = loop::current().startTimer(m_design.tickMs, [this] { tick(); });
}

void frmMSG::resetState() {
    if (m_timer1 != 0) {
        loop::current().killTimer(m_timer1);
        m_timer1 = 0;
    }
    m_loaded = false;
    m_toastSlide = 0;
    m_toastTicks = 0;
}

void frmMSG::unload() {
    resetState();
    close();
}

void frmMSG::tick() {
    const TwipsArea area = workAreaTwips();
    m_left = area.right - formWindow().widthTwips();
    if (m_toastSlide < formWindow().heightTwips()) {
        m_toastSlide = static_cast<std::int16_t>(m_toastSlide + m_design.riseStep);
        m_top = area.bottom - m_toastSlide - m_design.bottomGap;
    }
    formWindow().moveTwips(m_left, m_top);
    m_toastTicks = static_cast<std::int16_t>(m_toastTicks + 1);
    if (m_toastTicks >= m_design.lifeTicks)
        unload();
}

void frmMSG::closeEvent(QCloseEvent* event) {
    // The caption's close button unloads the form as its last tick does; the next message loads it anew.
    resetState();
    event->accept();
}

namespace {

ToastDesign& programToastDesign() {
    static ToastDesign design = ToastDesign::assistant();
    return design;
}

// Left to the end of the program like every other form; never deleted after the application.
QPointer<frmMSG>& programToast() {
    static QPointer<frmMSG> form;
    return form;
}

} // namespace

void setToastDesign(const ToastDesign& design) {
    programToastDesign() = design;
    delete programToast().data();
}

frmMSG& toastForm() {
    if (!programToast())
        programToast() = new frmMSG(programToastDesign());
    return *programToast();
}

void showToast(const std::string& text) {
    frmMSG& form = toastForm();
    form.setMessage(text);
    form.showToast();
}

} // namespace qzn::mainwindow
