#include "kefujiqiren/dialogs/FrmKeyWord.h"

#include "kefujiqiren/engine/KnowledgeEntry.h"
#include "kefujiqiren/engine/Mod0327.h"
#include "kefujiqiren/engine/ModVarkf.h"
#include "platform/loop/Loop.h"
#include "platform/ui/MessageBoxes.h"
#include "platform/ui/Twips.h"
#include "shared/ModFun.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

namespace qzn::dialogs {

namespace {

constexpr const char* kHint = "提示";

QLabel* label(QWidget* parent, const char* text, int left, int top) {
    auto* l = new QLabel(QString::fromUtf8(text), parent);
    l->adjustSize();
    ui::moveTwips(l, left, top);
    return l;
}

QPlainTextEdit* multiLineBox(QWidget* parent, const char* name, int left, int top, int width, int height) {
    auto* e = new QPlainTextEdit(parent);
    e->setObjectName(name);
    e->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    e->setTabChangesFocus(true);
    ui::placeTwips(e, left, top, width, height);
    return e;
}

QString windowsText(const std::string& text) {
    return QString::fromStdString(text).replace("\r\n", "\n");
}

std::string boxText(const QPlainTextEdit* box) {
    return box->toPlainText().replace("\n", "\r\n").toStdString();
}

QPointer<FrmKeyWord>& programForm() {
    static QPointer<FrmKeyWord> form;
    return form;
}

} // namespace

FrmKeyWord::FrmKeyWord(QWidget* parent)
    : ui::Form({.name = "FrmKeyWord", .caption = kKeyWordCaption, .maxButton = false}, parent) {
    resize(ui::twipsToPixels(8325), ui::twipsToPixels(4995));

    auto* frame = new QFrame(this);
    frame->setObjectName("Frame1");
    frame->setFrameShape(QFrame::Box);
    frame->setFrameShadow(QFrame::Sunken);
    ui::placeTwips(frame, 240, 240, 7815, 4695);

    label(frame, "1、关键字：", 240, 360);
    m_txtKeyWord = new QLineEdit(frame);
    m_txtKeyWord->setObjectName("txtKeyWord");
    ui::placeTwips(m_txtKeyWord, 1560, 240, 3615, 375);
    label(frame, "(可用空格分开,设置多个)", 5520, 360);
    label(frame, "2、示例问题：(模拟客户会问的话)，提示：匹配顺序为：优先问题，若无，则关键字", 240, 840);
    m_txtQST = multiLineBox(frame, "TxtQST", 240, 1200, 7335, 615);
    label(frame, "3、答案(用于机器人搜索匹配后回复的话语)", 240, 2040);
    m_txtResult = multiLineBox(frame, "TxtResult", 240, 2400, 7335, 1215);

    auto* save = new QPushButton(QStringLiteral("添 加"), frame);
    save->setObjectName("CmdSave");
    ui::placeTwips(save, 2040, 3960, 1215, 495);
    auto* close = new QPushButton(QStringLiteral("关 闭"), frame);
    close->setObjectName("Command1");
    ui::placeTwips(close, 5040, 3960, 1215, 495);

    connect(save, &QPushButton::clicked, this, [this] { CmdSave_Click(); });
    connect(close, &QPushButton::clicked, this, [this] { formWindow().unload(); });

    formWindow().mirrorControls();
    formWindow().setTopmost(true);
}

void FrmKeyWord::loadForm() {
    if (formWindow().isLoaded() || !formWindow().load())
        return;
    setTexts({}, {}, {});
    formWindow().setTopmost(true);
}

void FrmKeyWord::setTexts(const std::string& keyword, const std::string& question,
                          const std::string& answer) {
    m_txtKeyWord->setText(QString::fromStdString(keyword));
    m_txtQST->setPlainText(windowsText(question));
    m_txtResult->setPlainText(windowsText(answer));
}

std::string FrmKeyWord::keywordText() const {
    return m_txtKeyWord->text().toStdString();
}

std::string FrmKeyWord::questionText() const {
    return boxText(m_txtQST);
}

std::string FrmKeyWord::answerText() const {
    return boxText(m_txtResult);
}

void FrmKeyWord::CmdSave_Click() {
    // Exactly empty boxes only: a box of blanks passes and is stored cleaned.
    if (m_txtKeyWord->text().isEmpty()) {
        ui::msgBox("请输入关键字", desktop::MB_OK, kHint);
        m_txtKeyWord->setFocus();
        return;
    }
    if (m_txtQST->toPlainText().isEmpty()) {
        ui::msgBox("请输入包含关键字的问题", desktop::MB_OK, kHint);
        m_txtQST->setFocus();
        return;
    }
    if (m_txtResult->toPlainText().isEmpty()) {
        ui::msgBox("请输入回复用的答案", desktop::MB_OK, kHint);
        m_txtResult->setFocus();
        return;
    }

    const engine::AddEntryOutcome added =
        engine::addKnowledgeEntry(keywordText(), questionText(), answerText());
    switch (added.result) {
    case engine::AddEntryResult::Duplicate:
        ui::msgBox("已经存在【" + added.keyword + "】的关键字，请修改", desktop::MB_OK, kHint);
        return;
    case engine::AddEntryResult::Failed:
        // The seller learns why the entry was not stored; the boxes keep their texts.
        ui::msgBox("保存失败：" + added.error, desktop::MB_OK | desktop::MB_ICONEXCLAMATION, kHint);
        return;
    case engine::AddEntryResult::Added:
        break;
    }

    QPointer<FrmKeyWord> self(this);
    ui::msgBox("保存新的关键字成功", desktop::MB_OK, kHint);
    loop::doEvents();
    shared::waitSeconds(1);
    const std::string url = engine::keyWordsUploadUrl(added.keyword, added.question, added.answer,
                                                      engine::memory().settings.sellerAccount);
    if (!url.empty())
        engine::httpGetText(url);
    // The form may have been closed during the waits.
    if (self)
        self->setTexts({}, {}, {});
}

FrmKeyWord& keyWordForm() {
    QPointer<FrmKeyWord>& form = programForm();
    if (!form)
        form = new FrmKeyWord();
    else
        form->loadForm();
    return *form;
}

FrmKeyWord& showKeyWordForm() {
    FrmKeyWord& form = keyWordForm();
    form.show();
    form.raise();
    form.activateWindow();
    return form;
}

FrmKeyWord& showKeyWordForm(const std::string& keyword, const std::string& question,
                            const std::string& answer) {
    FrmKeyWord& form = keyWordForm();
    form.setTexts(keyword, question, answer);
    return showKeyWordForm();
}

} // namespace qzn::dialogs
