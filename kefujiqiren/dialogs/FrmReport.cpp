/*
 * Builds the bad-buyer report dialog and sends its one request. The constructor lays out a single
 * group box in twips: an account box, three site buttons (only the first enabled and checked),
 * eight reason buttons (the sixth checked), an evidence box pre-filled with design text, and the
 * submit, others' reports and close buttons. command3Click reads the boxes into a
 * shared::BadBuyerReport, turns it into a URL and waits for the HTTP reply. It shows the outcome
 * in the red notice label or as a toast. m_sending and a QPointer guard that wait, because the
 * form deletes itself on close and events keep running while it waits.
 */
#include "kefujiqiren/dialogs/FrmReport.h"

#include "kefujiqiren/engine/Mod0327.h"
#include "kefujiqiren/engine/ModVarkf.h"
#include "kefujiqiren/mainwindow/frmMSG.h"
#include "platform/loop/Loop.h"
#include "platform/skin/TextColours.h"
#include "platform/text/Chars.h"
#include "platform/ui/Twips.h"
#include "shared/ModFun.h"
#include "shared/ModJubao.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>

namespace qzn::dialogs {

namespace {

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

// Creates a label with a UTF-8 caption, an object name and a twips position, and returns it so the
// caller can change its font or wrapping.
QLabel* label(QWidget* parent, const std::string& name, const char* caption, int l, int t, int w, int h) {
    auto* lab = new QLabel(QString::fromUtf8(caption), parent);
    lab->setObjectName(q(name));
    ui::placeTwips(lab, l, t, w, h);
    return lab;
}

QPushButton* button(QWidget* parent, const char* name, const char* caption, int l, int t, int w, int h) {
    auto* b = new QPushButton(QString::fromUtf8(caption), parent);
    b->setObjectName(QString::fromUtf8(name));
    ui::placeTwips(b, l, t, w, h);
    return b;
}

// Paints one white pixel row across its top edge; placed 15 twips high, it serves as the separator
// above the lower buttons.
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

FrmReport::FrmReport(QWidget* parent)
    : ui::Form({.name = "FrmReport",
                .caption = "举报劣质买家",
                .borderStyle = ui::BorderStyle::FixedDialog,
                .minButton = false,
                .maxButton = false,
                .showInTaskbar = false},
               parent) {
    // Closing deletes the form, so each opening is built fresh from the constructor's values.
    // Because the dialog can be deleted while command3Click waits, that method checks a QPointer.
    setAttribute(Qt::WA_DeleteOnClose);
    formWindow().setClientSizeTwips(4050, 6400);
    auto* f = new QGroupBox(this);
    f->setObjectName(QStringLiteral("Frame2"));
    ui::placeTwips(f, 100, 60, 3850, 6250);
    QLabel* account = label(f, ui::arrayName("Label1", 0), "账号(ID)", 120, 525, 975, 195);
    QFont bold = account->font();
    bold.setBold(true);
    account->setFont(bold);
    m_txtId = new QLineEdit(f);
    m_txtId->setObjectName(QStringLiteral("txtId"));
    ui::placeTwips(m_txtId, 960, 480, 1335, 270);
    for (int i = 0; i < 3; ++i) {
        m_optId[i] = new QRadioButton(QString::fromUtf8(shared::kReportSites[i]), f);
        m_optId[i]->setObjectName(q(ui::arrayName("OptID", i)));
        ui::placeTwips(m_optId[i], 2640, shared::kReportSiteTops[i], 975, 375);
        // Only the first site can be chosen, so fromSite is 0 unless another button is checked
        // from code.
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
    m_option3[5]->setChecked(true);
    label(f, ui::arrayName("Label1", 2), "证据材料与其他补充", 120, 2760, 2175, 195);
    m_txtcon = new QPlainTextEdit(f);
    m_txtcon->setObjectName(QStringLiteral("txtcon"));
    ui::placeTwips(m_txtcon, 120, 3060, 3615, 1215);
    m_txtcon->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The design text is stored with CR LF and shown with LF; command3Click converts it back
    // before sending.
    m_txtcon->setPlainText(q(text::replace(shared::kEvidenceDesignText, "\r\n", "\n")));
    QLabel* note =
        label(f, ui::arrayName("Label1", 3), "注意：真实、详细的过程描述有助于其他卖家避免类似遭遇。谢谢！",
              240, 4320, 3255, 555);
    note->setWordWrap(true);
    m_command3 = button(f, "Command3", "提  交", 1320, 4920, 1215, 375);
    m_lblNotice = label(f, "LblNotice", "", 120, 5340, 3615, 195);
    skin::setTextColour(m_lblNotice, QColor(0xff, 0x00, 0x00));
    auto* line = new WhiteLine(f);
    line->setObjectName(QStringLiteral("Line2"));
    ui::placeTwips(line, 0, 5580, 3840, 15);
    m_command2 = button(f, "Command2", "他人的举报", 120, 5700, 1095, 375);
    m_command1 = button(f, "Command1", "关闭", 2640, 5700, 1095, 375);
    connect(m_command3, &QPushButton::clicked, this, [this] { command3Click(); });
    connect(m_command2, &QPushButton::clicked, this, [this] { command2Click(); });
    connect(m_command1, &QPushButton::clicked, this, [this] { close(); });
    formWindow().mirrorControls();
}

void FrmReport::command2Click() {
    shared::openReportsPage();
}

void FrmReport::command3Click() {
    // doEvents below runs queued clicks while a send is under way, so a second press could
    // re-enter this method; this flag drops that press.
    if (m_sending)
        return;
    const std::string account = m_txtId->text().toStdString();
    const std::string evidence = text::replace(m_txtcon->toPlainText().toStdString(), "\n", "\r\n");
    // Only empty strings are refused; an account of blanks passes. The evidence is empty only when
    // the seller cleared the pre-filled text.
    if (account.empty() || evidence.empty()) {
        m_lblNotice->setText(QString::fromUtf8(shared::kReportIncomplete));
        formWindow().syncTexts();
        return;
    }
    shared::BadBuyerReport report;
    report.account = account;
    // 3 is one past the last site index and is kept only when no site button is checked. Likewise,
    // reason stays 8 when none of the eight reasons is checked.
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
    report.ownName = engine::memory().settings.sellerAccount;
    const std::string url = shared::reportRequestUrl(report);
    // An empty URL means no report server is known, so nothing is sent and the typed text stays.
    if (url.empty()) {
        m_lblNotice->setText(QString::fromUtf8(shared::kNoReportServer));
        formWindow().syncTexts();
        return;
    }
    // One report per press: the button stays off until the answer or the time-out.
    QPointer<FrmReport> self(this);
    m_sending = true;
    m_command3->setEnabled(false);
    // Lets the disabled button repaint before the blocking wait and request. Events handled here
    // can close and delete the form, which is why self is checked after the reply.
    loop::doEvents();
    shared::waitSeconds(1);
    const engine::HttpTextReply reply = engine::httpGetTextReply(url);
    if (!self)
        return;
    m_sending = false;
    m_command3->setEnabled(true);
    // Only a complete reply with a 2xx status counts as sent; for example, a 302 or a cut-off
    // reply shows the failure notice.
    if (reply.complete && reply.status >= 200 && reply.status < 300) {
        mainwindow::showToast(shared::kReportSent);
        m_txtId->clear();
        m_txtcon->clear();
        // A notice that an earlier report did not go out is no longer true; the incomplete
        // attempt's notice stays, as the dialog always kept it.
        const std::string notice = m_lblNotice->text().toStdString();
        if (notice == shared::kReportFailed || notice == shared::kNoReportServer)
            m_lblNotice->clear();
    } else {
        // What the seller typed stays for another try.
        m_lblNotice->setText(QString::fromUtf8(shared::kReportFailed));
    }
    // Runs on both outcomes after the notice label may have changed.
    formWindow().syncTexts();
}

} // namespace qzn::dialogs
