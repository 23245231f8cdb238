/*
 * Edits the robot's settings: seller account, greeting, replies for poor matches and for
 * re-greeting, the closing line, three counts, and the approved-only switch. The constructor lays
 * out labelled boxes with design defaults, always-checked fixed options and a hidden OptSend pair,
 * then engine::showSettings fills them with the stored values. The three number boxes are checked
 * on every change and again on save. CmdSave_Click validates everything first, converts the
 * numbers to 16 bits and writes the row. It then reloads the record through engine::readSettings,
 * passes the seller account to the main window and unloads the form.
 */
#include "kefujiqiren/dialogs/FrmSetVar.h"

#include "kefujiqiren/engine/Mod1Start.h"
#include "kefujiqiren/engine/ModVarkf.h"
#include "kefujiqiren/engine/SettingsRow.h"
#include "platform/loop/Loop.h"
#include "platform/text/Chars.h"
#include "platform/ui/MessageBoxes.h"
#include "platform/ui/Twips.h"
#include "shared/ModFun.h"

#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>

#include <charconv>
#include <optional>

namespace qzn::dialogs {

namespace {

// Order matters: CmdSave_Click maps index 0, 1 and 2 to poorLimit, regreetMinutes and
// maxAutoReplies.
constexpr const char* kNumberBoxes[] = {"TxtSunErr", "TxtDelayTime", "txtMaxAutoChat"};

// Sizes the label to its text and only moves it; its width follows the font.
QLabel* label(QWidget* parent, const char* text, int left, int top) {
    auto* l = new QLabel(QString::fromUtf8(text), parent);
    l->adjustSize();
    ui::moveTwips(l, left, top);
    return l;
}

// A label whose text would run under the box beside it gets a font small enough to end before it.
void fitLabel(QLabel* l, int maxWidthTwips) {
    const int maxWidth = ui::twipsToPixels(maxWidthTwips);
    QFont f = l->font();
    // Shrinks one pixel at a time until the text fits or the font reaches 8 px. At 96 dpi, where a
    // pixel is 15 twips, the 1800-twip limit used below is 120 px.
    while (l->sizeHint().width() > maxWidth && f.pixelSize() != 8 && QFontInfo(f).pixelSize() > 8) {
        f.setPixelSize(QFontInfo(f).pixelSize() - 1);
        l->setFont(f);
    }
    l->adjustSize();
}

QLineEdit* textBox(QWidget* parent, const char* name, const char* text, int left, int top, int width) {
    auto* e = new QLineEdit(QString::fromUtf8(text), parent);
    e->setObjectName(name);
    ui::placeTwips(e, left, top, width, 270);
    return e;
}

// A white line across the frame at a height in twips.
void whiteLine(QWidget* parent, const char* name, int top) {
    auto* line = new QFrame(parent);
    line->setObjectName(name);
    line->setFrameShape(QFrame::NoFrame);
    line->setAutoFillBackground(true);
    QPalette p = line->palette();
    p.setColor(QPalette::Window, Qt::white);
    line->setPalette(p);
    line->setGeometry(0, ui::twipsToPixels(top), ui::twipsToPixels(6840), 1);
}

// Checked and disabled, so the option is shown as always on and cannot be changed.
QCheckBox* fixedCheck(QWidget* parent, const char* name, const char* text, int left, int top, int width) {
    auto* c = new QCheckBox(QString::fromUtf8(text), parent);
    c->setObjectName(name);
    c->setChecked(true);
    c->setEnabled(false);
    ui::placeTwips(c, left, top, width, 255);
    return c;
}

// A whole number with an optional sign, blanks around allowed; a decimal point, an exponent or
// group marks make it no whole number, so nothing is rounded or cut silently.
bool isWholeNumber(std::string_view raw) {
    const std::string trimmed = text::trim(raw);
    std::string_view s = trimmed;
    if (!s.empty() && (s.front() == '+' || s.front() == '-'))
        s.remove_prefix(1);
    if (s.empty())
        return false;
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// The 16-bit value of a whole number; none when it lies outside -32768..32767.
std::optional<std::int16_t> int16Of(std::string_view raw) {
    const std::string trimmed = text::trim(raw);
    std::string_view s = trimmed;
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    int v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size() || v < INT16_MIN || v > INT16_MAX)
        return std::nullopt;
    return static_cast<std::int16_t>(v);
}

} // namespace

FrmSetVar::FrmSetVar(QWidget* parent)
    : ui::Form({.name = "FrmSetVar", .caption = "青禾宝-->参数设置", .maxButton = false}, parent),
      m_controls(this) {
    resize(ui::twipsToPixels(6780), ui::twipsToPixels(5925));

    m_frameSet = new QGroupBox(QStringLiteral("客服机器人参数设置"), this);
    m_frameSet->setObjectName("FrameSet");
    ui::placeTwips(m_frameSet, 120, 120, 6495, 5655);
    QWidget* fr = m_frameSet;

    label(fr, "1、旺旺->卖家账号：", 120, 360);
    textBox(fr, "TxtMyName", "饰品", 2040, 300, 2175);
    // 1920 - 120 = 1800 twips: the room from the label's left edge to the greeting box.
    fitLabel(label(fr, "2、主动时打招呼的话：", 120, 840), 1920 - 120);
    textBox(fr, "TxtFirst", "什么可以帮您的吗？", 1920, 840, 4215);
    label(fr, "3、与每个客户连续", 120, 1440);
    textBox(fr, "TxtSunErr", "3", 1800, 1400, 375);
    label(fr, "次匹配不理想，对他说", 2280, 1440);
    textBox(fr, "TxtErrReply", "，回头聊。", 4080, 1400, 2055);
    textBox(fr, "TxtDelayTime", "1", 240, 1875, 375);
    label(fr, "钟后再向对方打招呼", 720, 1920);
    textBox(fr, "TxtContiniue", "在吗？", 2400, 1905, 1335);
    label(fr, "再发个[结束语]后保持沉默；", 3840, 1920);
    whiteLine(fr, "Line1", 2280);
    label(fr, "4、对每个客户回答", 120, 2520);
    textBox(fr, "txtMaxAutoChat", "2", 1800, 2505, 375);
    label(fr, "句后发结束语：", 2280, 2520);
    textBox(fr, "TxtEnd", "我去一下。88", 3600, 2520, 2655);
    label(fr, "5、当对方发来的消息为1-2个字时，随机匹配一句打招呼的常用语。", 120, 3000);
    label(fr, "6、", 120, 3480);
    label(fr, "7、", 120, 3880);
    fixedCheck(fr, "Check3", "结合正向最大匹配与反向最大匹配算法搜索", 480, 3840, 4500);
    label(fr, "8、", 120, 4245);
    auto* passed = new QCheckBox(QStringLiteral("只匹配知识库中我审核通过启用的数据"), fr);
    passed->setObjectName("ChkPassed");
    ui::placeTwips(passed, 480, 4200, 4500, 375);
    whiteLine(fr, "Line2", 4920);

    // On the window itself, over the frame on the line of row 6.
    fixedCheck(this, "Check2", "启用关键字分词搜索知识库。（默认项，不能更改）。", 720, 3525, 5000)->raise();

    // Never visible: the first outside the client area, the second beyond the frame's edge.
    auto* autoSend = new QRadioButton(QStringLiteral("自动发送"), this);
    autoSend->setObjectName(QString::fromStdString(ui::arrayName("OptSend", 0)));
    autoSend->setChecked(true);
    ui::moveTwips(autoSend, 7080, 0);
    autoSend->setVisible(false);
    auto* manualSend = new QRadioButton(QStringLiteral("手动辅助发送"), fr);
    manualSend->setObjectName(QString::fromStdString(ui::arrayName("OptSend", 1)));
    ui::moveTwips(manualSend, 8640, 0);
    manualSend->setVisible(false);

    auto* save = new QPushButton(QStringLiteral("保  存 "), fr);
    save->setObjectName("CmdSave");
    ui::placeTwips(save, 2280, 5040, 1215, 495);
    connect(save, &QPushButton::clicked, this, [this] { CmdSave_Click(); });

    // Each edit is checked at once. An emptied box fails as well, so clearing a box to retype
    // shows the message.
    for (const char* name : kNumberBoxes) {
        QLineEdit* b = box(name);
        connect(b, &QLineEdit::textChanged, this, [this, b] { checkNumerBox(b); });
    }

    formWindow().mirrorControls();
    formWindow().setTopmost(true);
    // Overwrites the design defaults above with the stored settings.
    engine::showSettings(*this);
}

// Does nothing when the form is already loaded or loading fails. Otherwise it repeats the
// constructor's topmost flag and the refill from stored settings.
void FrmSetVar::loadForm() {
    if (formWindow().isLoaded() || !formWindow().load())
        return;
    formWindow().setTopmost(true);
    engine::showSettings(*this);
}

// Clears the engine's pointer only while it still refers to this dialog.
FrmSetVar::~FrmSetVar() {
    if (engine::settingsDialog() == this)
        engine::setSettingsDialog(nullptr);
}

QLineEdit* FrmSetVar::box(const std::string& name) const {
    return qobject_cast<QLineEdit*>(m_controls.find(name));
}

// When the first OptSend button is set to 0, the second is set to -1, so the pair never reads as
// both off.
void FrmSetVar::setValue(const std::string& name, int value) {
    m_controls.setValue(name, value);
    if (name == ui::arrayName("OptSend", 0) && value == 0)
        m_controls.setValue(ui::arrayName("OptSend", 1), -1);
}

void FrmSetVar::checkNumerBox(QLineEdit* txtBox) {
    if (!txtBox || isWholeNumber(txtBox->text().toStdString()))
        return;
    ui::msgBox("请输入数字", desktop::MB_OK, std::string("提示"));
    txtBox->setFocus();
}

void FrmSetVar::CmdSave_Click() {
    // Every box is checked before anything is taken over: a refused save leaves the record, the
    // run state, the main window and the database as they were.
    QLineEdit* account = box("TxtMyName");
    // A trimmed test, so an account of blanks is refused.
    if (text::trim(account->text().toStdString()).empty()) {
        ui::msgBox("请输入正确的卖家账号作为机器人客服", desktop::MB_OK, std::string("提示"));
        account->setFocus();
        return;
    }
    for (const char* name : kNumberBoxes) {
        QLineEdit* b = box(name);
        if (!isWholeNumber(b->text().toStdString())) {
            ui::msgBox("请输入数字", desktop::MB_OK, std::string("提示"));
            b->setFocus();
            return;
        }
    }

    // The message boxes and doEvents run event loops in which the form may be deleted, so every
    // later use goes through self.
    QPointer<FrmSetVar> self(this);
    // Shows the error, then unloads the form; the boxes' edits are dropped.
    auto failed = [&](const std::string& description) {
        ui::msgBox("出错啦：" + description, desktop::MB_OK, std::string("非常遗憾"));
        if (self)
            self->formWindow().unload();
    };

    engine::RobotSettings s;
    s.sellerAccount = text("TxtMyName");
    s.greeting = text("TxtFirst");
    s.poorReply = text("TxtErrReply");
    s.regreetText = text("TxtContiniue");
    s.closingLine = text("TxtEnd");
    // A non-zero value of the first OptSend button gives -1, otherwise 0; saveSettingsRow stores
    // this alongside the record.
    const std::int16_t runState = value(ui::arrayName("OptSend", 0)) != 0 ? -1 : 0;
    std::optional<std::int16_t> numbers[3];
    // All three are converted before anything is written. For example, "40000" in any box reports
    // "溢出" and unloads, with the stored row untouched.
    for (int i = 0; i < 3; ++i)
        if (!(numbers[i] = int16Of(text(kNumberBoxes[i])))) {
            failed("溢出");
            return;
        }
    s.poorLimit = *numbers[0];
    s.regreetMinutes = *numbers[1];
    s.maxAutoReplies = *numbers[2];
    s.approvedOnly = static_cast<std::int16_t>(value("ChkPassed"));

    std::string error;
    // The row is written first; on failure, error carries the text shown by failed.
    if (!engine::saveSettingsRow(s, runState, error)) {
        failed(error);
        return;
    }
    // Written: now the record and the run state (a running robot stops), and the main window.
    engine::readSettings(*this);
    if (engine::KfHost* main = engine::kfHost())
        main->setMyName(engine::memory().settings.sellerAccount);

    ui::msgBox("保存成功", desktop::MB_OK, std::string("好消息"));
    // Lets the message box finish closing, waits a second, then unloads if the form still exists.
    loop::doEvents();
    shared::waitSeconds(1);
    if (self)
        self->formWindow().unload();
}

} // namespace qzn::dialogs
