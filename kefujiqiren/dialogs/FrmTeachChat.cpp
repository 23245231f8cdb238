/*
 * Builds the training chat window and runs its trials. The constructor lays translucent labels
 * over a picture of a chat window, creates the chat display control when it loads, and adds a
 * hidden plain-text log and the question box. A left click on LabSend or a Return/Enter release in
 * TxtKeyTest reaches askRobot through eventFilter. askRobot strips the question, writes it to both
 * displays, asks engine::findAnswer and falls back to a random reply. It keeps the question and
 * answer that cmdEditClick hands to the keyword dialog.
 */
#include "kefujiqiren/dialogs/FrmTeachChat.h"

#include "chatdisplay/DLumo.h"
#include "chatdisplay/LumoHost.h"
#include "kefujiqiren/dialogs/ChatPicture.h"
#include "kefujiqiren/dialogs/FrmKeyWord.h"
#include "kefujiqiren/engine/KnowledgeMatch.h"
#include "kefujiqiren/engine/ModVarkf.h"
#include "kefujiqiren/engine/Moddbcon.h"
#include "platform/loop/Loop.h"
#include "platform/paths/Paths.h"
#include "platform/skin/TextColours.h"
#include "platform/text/DateTime.h"
#include "platform/text/Html.h"
#include "platform/ui/MessageBoxes.h"
#include "platform/ui/Twips.h"

#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>

namespace qzn::dialogs {

namespace {

// Windows line break used in log and message texts; appendLog turns each one into \n before it
// reaches the plain-text box.
constexpr const char* kCrLf = "\r\n";

// A named label placed in twips with a translucent background, so the chat picture shows through;
// the height defaults to 255 twips, one text line.
QLabel* transparentLabel(QWidget* parent, const std::string& name, const char* text, int left, int top,
                         int width, int height = 255) {
    auto* l = new QLabel(QString::fromUtf8(text), parent);
    l->setObjectName(QString::fromStdString(name));
    l->setAttribute(Qt::WA_TranslucentBackground);
    ui::placeTwips(l, left, top, width, height);
    return l;
}

// The local date and time in general date-time form, stamped on each question and answer line.
std::string now() {
    return text::generalDateTime(loop::localNow());
}

} // namespace

FrmTeachChat::FrmTeachChat(QWidget* parent)
    : ui::Form(
          {.name = "FrmTeachChat", .caption = "青禾宝-->培训机器人-模拟环境--对话情景", .maxButton = false},
          parent) {
    resize(ui::twipsToPixels(9060), ui::twipsToPixels(7350));

    auto* image = new QLabel(this);
    image->setObjectName("Image1");
    ui::placeTwips(image, 0, 0, 9015, 7290);
    // Image1 sits at 0,0 of the form, so a label's geometry in form coordinates addresses the same
    // pixels in pictureImage.
    const QPixmap picture = chatWindowPicture(image->size());
    image->setPixmap(picture);
    // The labels lie on the picture, so their colours are read on it whatever the skin.
    const QImage pictureImage = picture.toImage();
    // Hands the pixels under the label to skin::setTextColourOn with the design colour and any
    // extra style rules; it captures pictureImage by reference, so it is used only inside this
    // constructor.
    auto onPicture = [&](QLabel* label, QColor design, const char* rules = "") {
        skin::setTextColourOn(label, design, skin::coloursOf(pictureImage.copy(label->geometry())),
                              QString::fromUtf8(rules));
    };

    // Both texts with a light shadow copy a pixel above them: the title on the title strip, the
    // name on the profile pane.
    QLabel* titles[2];
    QLabel* names[2];
    // Index 0 is the shadow and index 1 the text, 15 twips further right and down: the title sits
    // at 1560,120 and 1575,135. Index 1 is created later, so it lies over its shadow.
    for (int i = 0; i < 2; ++i) {
        titles[i] = transparentLabel(this, i == 0 ? "Label3" : "Label4", "潜在客户(在线)[淘宝] - 禾宝机器人 ",
                                     1560 + i * 15, 120 + i * 15, 3615);
        names[i] = transparentLabel(this, i == 0 ? "Label1" : "Label2", "禾宝机器人", 6960 + i * 15,
                                    1320 + i * 15, 1215);
    }
    onPicture(titles[1], QColor(0x1d, 0x4f, 0x7c), "font-weight: bold;");
    skin::setShadowColour(titles[0], QColor(0xff, 0xff, 0xff), titles[1], "font-weight: bold;");
    onPicture(names[1], kPictureText);
    skin::setShadowColour(names[0], QColor(0xc8, 0xd8, 0xe8), names[1]);
    m_labToday = transparentLabel(this, "LabToday", "", 360, 1395, 2415);
    onPicture(m_labToday, kPictureText);
    m_label5 = transparentLabel(this, "Label5", "【查看小提示】", 3120, 1395, 1335);
    onPicture(m_label5, QColor(0xff, 0x00, 0x00));
    m_label5->setCursor(Qt::PointingHandCursor);
    m_cmdEdit = new QPushButton(QStringLiteral("修改这个答案"), this);
    m_cmdEdit->setObjectName("cmdEdit");
    ui::placeTwips(m_cmdEdit, 4440, 1320, 1575, 375);

    std::string why;
    // When the control cannot be created m_lumo stays null and Lumo1 returns null, so every
    // addHtml call does nothing while the plain-text log still fills.
    m_lumo = lumo::createControl(lumo::kProgId, this, &why);
    if (m_lumo) {
        m_lumoWidget = m_lumo->widget();
        m_lumoWidget->setObjectName("Lumo1");
        ui::placeTwips(m_lumoWidget, 120, 1680, 5895, 3495);
    }
    // The log covers the same area as the chat display but stays hidden; appendLog writes to it on
    // each trial.
    m_txtTestResult = new QPlainTextEdit(this);
    m_txtTestResult->setObjectName("TxtTestResult");
    m_txtTestResult->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    ui::placeTwips(m_txtTestResult, 20, 1680, 6015, 3495);
    m_txtTestResult->setVisible(false);
    m_txtKeyTest = new QPlainTextEdit(this);
    m_txtKeyTest->setObjectName("TxtKeyTest");
    m_txtKeyTest->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_txtKeyTest->setStyleSheet("QPlainTextEdit { background: palette(window); }");
    ui::placeTwips(m_txtKeyTest, 0, 5640, 6015, 1215);
    m_labSend = transparentLabel(this, "LabSend", "", 5040, 6840, 1215, 375);
    m_labSend->setCursor(Qt::PointingHandCursor);

    m_label5->installEventFilter(this);
    m_labSend->installEventFilter(this);
    m_txtKeyTest->installEventFilter(this);
    connect(m_cmdEdit, &QPushButton::clicked, this, [this] { cmdEditClick(); });
    formWindow().mirrorControls();

    // Load.
    ui::setCaption(m_labToday, QString::fromStdString(text::shortDate(loop::localNow())));
    addHtml(std::string("<font size=2 color=red>欢迎您培训青禾宝机器人") + "</font><hr>");
    engine::buildConnString(paths::programFolder() + "\\answer.dll");
}

// m_lumoWidget is a QPointer, so once the control's widget is destroyed it turns null and the
// control is no longer handed out.
lumo::DLumo* FrmTeachChat::Lumo1() const {
    return m_lumoWidget ? m_lumo : nullptr;
}

// Return is handled on release, after the press has already put a line break into the box;
// askRobot removes that break from the question. Events are passed on to Form's filter in every
// case.
bool FrmTeachChat::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (watched == m_labSend)
            askRobot(*this);
        else if (watched == m_label5)
            label5Click();
    } else if (event->type() == QEvent::KeyRelease && watched == m_txtKeyTest) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            askRobot(*this);
    }
    return ui::Form::eventFilter(watched, event);
}

void FrmTeachChat::label5Click() {
    ui::msgBox(std::string("当发现机器人回答的不合适") + kCrLf + kCrLf +
               "请及时点击--修改答案  --更新知识库");
}

void FrmTeachChat::addHtml(const std::string& fragment) {
    if (lumo::DLumo* l = Lumo1())
        l->AddHTML(fragment);
}

void FrmTeachChat::appendLog(const std::string& text) {
    QString t = QString::fromStdString(text).replace(QLatin1String("\r\n"), QLatin1String("\n"));
    QTextCursor c(m_txtTestResult->document());
    c.movePosition(QTextCursor::End);
    c.insertText(t);
}

void FrmTeachChat::askRobot(FrmTeachChat& form) {
    engine::RobotMemory& mem = engine::memory();
    // keywordTestActive is -1 while a trial runs and goes back to 0 when it ends or when the box
    // is empty.
    mem.keywordTestActive = -1;
    QPlainTextEdit* box = form.m_txtKeyTest;
    if (box->toPlainText().isEmpty()) {
        box->setFocus();
        mem.keywordTestActive = 0;
        return;
    }
    std::string question = box->toPlainText().toStdString();
    // Every line break and space goes, inner ones too: "你 好\r\n" becomes "你好".
    std::erase_if(question, [](char c) { return c == '\n' || c == '\r' || c == ' '; });
    box->clear();

    appendLog("潜在客户 " + now() + ":" + kCrLf + "  " + question + kCrLf);
    // The typed question is shown as text, as the reply road shows a buyer's message.
    addHtml(std::string(kCrLf) + "<font size=2  color=#737373>潜在客户 " + now() + ":" + "<br>" + "  " +
            text::htmlEscape(question) + "</font> <br>");
    m_lastTrialQuestion = question;

    std::int16_t found = 0;
    std::string answer = engine::findAnswer(question, found);
    m_lastTrialAnswer = answer;
    // Only the shown answer is replaced: m_lastTrialAnswer keeps findAnswer's own text, which
    // cmdEditClick hands on. Without random replies, findAnswer's unmatched text is shown as it
    // is.
    if (found == 0 && !mem.randomReplies.empty())
        answer = engine::drawRandomReply() + kCrLf + "(提示：没匹配到相应答案)";

    appendLog("禾宝机器人 " + now() + ":" + kCrLf);
    addHtml("<font size=2 color=blue>禾宝机器人 " + now() + ":</font> <br>");
    addHtml("<font size=2 color=red>" + answer + "</font><br>");
    appendLog("  " + answer + kCrLf);
    // Scrolls the log to its last line.
    m_txtTestResult->verticalScrollBar()->setValue(m_txtTestResult->verticalScrollBar()->maximum());
    mem.keywordTestActive = 0;
}

void FrmTeachChat::cmdEditClick() {
    // The keyword entry dialog takes the last trial: the question as keyword and sample
    // question, findAnswer's text as the answer.
    showKeyWordForm(m_lastTrialQuestion, m_lastTrialQuestion, m_lastTrialAnswer);
}

} // namespace qzn::dialogs
