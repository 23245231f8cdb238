/*
 * Builds the knowledge-base editor window and keeps one program-wide instance of it. The
 * constructor lays out every control in twips, wires the buttons, and filters key and mouse events
 * from the search box and the three filter buttons. It then runs onLoad, which lists the entries
 * through GetListQST and places the window. Clicking a row copies its texts into the edit boxes
 * and its id into the two hidden boxes. Approval and deletion act on the checked rows through the
 * ids in the hidden list column, and each successful change lists the table again.
 */
#include "kefujiqiren/dialogs/frmKnowledge.h"

#include "kefujiqiren/dialogs/FrmKeyWord.h"
#include "kefujiqiren/dialogs/ModList.h"
#include "kefujiqiren/engine/KfHost.h"
#include "kefujiqiren/engine/KnowledgeList.h"
#include "kefujiqiren/engine/Mod1Start.h"
#include "kefujiqiren/engine/Moddbcon.h"
#include "platform/loop/Loop.h"
#include "platform/paths/Paths.h"
#include "platform/skin/TextColours.h"
#include "platform/ui/ListView.h"
#include "platform/ui/MessageBoxes.h"
#include "platform/ui/Twips.h"

#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>

#include <charconv>

namespace qzn::dialogs {

namespace {

constexpr const char* kHint = "提示";
// &HFF0000 and &H0000FF of the original: blue and red.
const QColor kBlue(0, 0, 255);
const QColor kRed(255, 0, 0);

// The columns of the editor's list: running number, the three texts, the hidden id, approval.
const std::vector<ListColumn>& knowledgeListColumns() {
    // The fifth column has no caption and zero width, so the id it holds stays out of sight;
    // kIdColumn and the sub-item 4 read in Lv1_MouseUp must keep pointing at it.
    static const std::vector<ListColumn> columns{{"序号", 600},  {"关键字", 1300}, {"问题", 2700},
                                                 {"答案", 3500}, {"", 0},          {"审核", 600}};
    return columns;
}
constexpr int kIdColumn = 4; // sub-item 4

// Sizes the label to its text first, then only moves it, so the label is always as wide as its
// caption.
QLabel* label(QWidget* parent, const char* text, int left, int top) {
    auto* l = new QLabel(QString::fromUtf8(text), parent);
    l->adjustSize();
    ui::moveTwips(l, left, top);
    return l;
}

// The vertical scroll bar is always shown, and Tab moves the focus out of the box instead of
// typing a tab character.
QPlainTextEdit* multiLineBox(QWidget* parent, const char* name, int left, int top, int width, int height) {
    auto* e = new QPlainTextEdit(parent);
    e->setObjectName(name);
    e->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    e->setTabChangesFocus(true);
    ui::placeTwips(e, left, top, width, height);
    return e;
}

// Every button built here has the same height of 338 twips; only the left, top and width differ.
QPushButton* button(QWidget* parent, const std::string& name, const char* caption, int left, int top,
                    int width) {
    auto* b = new QPushButton(QString::fromUtf8(caption), parent);
    b->setObjectName(QString::fromStdString(name));
    ui::placeTwips(b, left, top, width, 338);
    return b;
}

// QPlainTextEdit separates lines with a bare LF, so "a\nb" comes back as "a\r\nb".
std::string boxText(const QPlainTextEdit* box) {
    return box->toPlainText().replace("\n", "\r\n").toStdString();
}

// The whole text must be a number: "12" gives 12, while "12a", "" and " 12" give none; from_chars
// also reads a leading minus.
std::optional<std::int64_t> parseId(const std::string& text) {
    std::int64_t v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return v;
}

// A QPointer turns null once the form object is destroyed, which is how knowledgeForm knows it
// must build a new one.
QPointer<frmKnowledge>& programForm() {
    static QPointer<frmKnowledge> form;
    return form;
}

} // namespace

frmKnowledge::frmKnowledge(QWidget* parent)
    : ui::Form({.name = "frmKnowledge", .caption = kKnowledgeCaption, .maxButton = false}, parent) {
    resize(ui::twipsToPixels(9705), ui::twipsToPixels(8505));

    auto* frame = new QGroupBox(QStringLiteral("查看/修改"), this);
    frame->setObjectName("Frame1");
    ui::placeTwips(frame, 120, 120, 9375, 7455);

    label(frame, "1、关键字：", 120, 360);
    m_txtKeyWord = new QLineEdit(frame);
    m_txtKeyWord->setObjectName("txtKeyWord");
    ui::placeTwips(m_txtKeyWord, 1440, 240, 3615, 375);
    label(frame, "(可用空格分开,设置多个)", 5160, 360);
    label(frame, "2、示例问题：(模拟客户会问的话)，提示：匹配顺序为：优先问题，若无，则关键字", 120, 720);
    m_txtQST = multiLineBox(frame, "TxtQST", 120, 960, 9015, 375);
    label(frame, "3、答案(用于机器人搜索匹配后回复的话语)", 120, 1440);
    m_txtResult = multiLineBox(frame, "TxtResult", 120, 1680, 9015, 465);
    auto* add = button(frame, "Command1", "添加 新 知识点", 7200, 1320, 1935);
    auto* edit = button(frame, "cmdEdit", "修 改 ", 3720, 2160, 1215);
    label(frame, "3、知识库查看/编辑", 120, 2280);
    m_lblRCT = label(frame, "共：条", 2160, 2280);
    m_lblRCT->setObjectName("LblRCT");
    label(frame, "搜素：", 6840, 2280);
    m_text1 = new QLineEdit(frame);
    m_text1->setObjectName("Text1");
    m_text1->setToolTip(QStringLiteral("请输入要搜索的内容"));
    ui::placeTwips(m_text1, 7440, 2235, 1695, 270);
    // Key releases in the search box reach eventFilter, which searches on each key.
    m_text1->installEventFilter(this);

    const char* options[] = {"显示全部", "只显示审核通过的(=1)", "只显示审核 未 通过的(=0)"};
    const int optionLeft[] = {120, 1320, 3600};
    for (int i = 0; i < 3; ++i) {
        m_option1[i] = new QRadioButton(QString::fromUtf8(options[i]), frame);
        m_option1[i]->setObjectName(QString::fromStdString(ui::arrayName("Option1", i)));
        m_option1[i]->adjustSize();
        ui::moveTwips(m_option1[i], optionLeft[i], 2520);
        // Mouse releases on the filter buttons also reach eventFilter, which relists with the
        // chosen filter.
        m_option1[i]->installEventFilter(this);
    }
    // "Show all" is selected at start, so the first listing has no approval filter.
    m_option1[0]->setChecked(true);

    m_lv1 = createListView(frame, knowledgeListColumns());
    // The check boxes mark the rows that the delete and approval actions work on; a click only
    // selects one row for editing.
    m_lv1->setCheckable(true);
    m_lv1->setToolTip(QStringLiteral("右键--选择的记录，可删除"));
    ui::placeTwips(m_lv1, 120, 2880, 9015, 4425);
    m_lv1->onMouseUp = [this](Qt::MouseButton b, QPoint) { Lv1_MouseUp(b); };

    // The array index in each name is also the value passed to Command2_Click: 1 approves, 0 holds
    // back, and 2 closes.
    auto* approve = button(this, ui::arrayName("Command2", 1), "审核通过，启用所选的记录", 480, 7680, 3375);
    auto* holdBack = button(this, ui::arrayName("Command2", 0), "暂时不启用，先留着做备用", 4200, 7680, 3375);
    auto* close = button(this, ui::arrayName("Command2", 2), "关 闭", 7920, 7680, 975);
    for (int i = 0; i < 2; ++i) {
        auto* hint = new QLabel(
            QStringLiteral("提示：当参数设置里选择只匹配我审核通过启用的知识库记录时，没启用的将不被匹配"),
            this);
        hint->setObjectName(QString::fromStdString(ui::arrayName("Label7", i)));
        skin::setTextColour(hint, kRed);
        ui::placeTwips(hint, 600, 8175, 8535, 255);
    }

    // Hidden: the id of the last clicked row, for the edit and for the approval buttons.
    m_txtId = new QLineEdit(this);
    m_txtId->setObjectName("txtId");
    m_txtId->setVisible(false);
    // TxtPass gets the same id as txtId on each row click. It is cleared after an approval or
    // deletion, and Command2_Click refuses to run while it is empty.
    m_txtPass = new QLineEdit(this);
    m_txtPass->setObjectName("TxtPass");
    m_txtPass->setVisible(false);

    connect(add, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(edit, &QPushButton::clicked, this, [this] { cmdEdit_Click(); });
    connect(approve, &QPushButton::clicked, this, [this] { Command2_Click(1); });
    connect(holdBack, &QPushButton::clicked, this, [this] { Command2_Click(0); });
    connect(close, &QPushButton::clicked, this, [this] { Command2_Click(2); });

    formWindow().mirrorControls();
    // A newly built form lists its entries and places itself at once.
    onLoad();
}

void frmKnowledge::onLoad() {
    // The connection string is set before RefreshList reads the table.
    engine::buildConnString(paths::programFolder() + "\\answer.dll");
    RefreshList();
    // The window goes 10 twips to the right of the main window's right edge and keeps its own top.
    // It stays where it is when there is no main window, or no form window for that handle.
    if (engine::KfHost* main = engine::kfHost())
        if (ui::FormWindow* mainForm = ui::FormWindow::fromHwnd(main->hwnd()))
            formWindow().moveTwips(mainForm->leftTwips() + mainForm->widthTwips() + 10,
                                   formWindow().topTwips());
    formWindow().setTopmost(true);
}

void frmKnowledge::loadForm() {
    // Nothing is done when the form is already loaded or fails to load. Otherwise the hidden ids
    // are cleared, so no row chosen before the unload can be edited or approved.
    if (formWindow().isLoaded() || !formWindow().load())
        return;
    m_txtId->clear();
    m_txtPass->clear();
    onLoad();
}

std::string frmKnowledge::keywordText() const {
    return m_txtKeyWord->text().toStdString();
}

std::string frmKnowledge::questionText() const {
    return boxText(m_txtQST);
}

std::string frmKnowledge::answerText() const {
    return boxText(m_txtResult);
}

int frmKnowledge::GetListQST(ui::ListView& list, const std::string& tblName1, int tblIndex,
                             const std::string& keyStr) {
    list.clearRows();
    // Only the pair ("qzn_qst", 1) lists anything; any other arguments leave the list empty and
    // return 0.
    if (tblName1 != "qzn_qst" || tblIndex != 1)
        return 0;
    // The filter follows the checked option: the second button lists approved entries only, and
    // the third lists held-back entries only.
    engine::PassedFilter filter = engine::PassedFilter::All;
    if (m_option1[1]->isChecked())
        filter = engine::PassedFilter::Approved;
    else if (m_option1[2]->isChecked())
        filter = engine::PassedFilter::HeldBack;
    const engine::KnowledgeListing listing = engine::listKnowledge(keyStr, filter);

    std::vector<std::vector<QString>> rows;
    rows.reserve(listing.rows.size());
    int n = 0;
    // The running number counts from 1, and the last value of n is the count returned, e.g. three
    // rows numbered 1, 2 and 3 return 3.
    for (const engine::KnowledgeRow& r : listing.rows)
        rows.push_back({QString::number(++n), QString::fromStdString(r.keywords),
                        QString::fromStdString(r.question), QString::fromStdString(r.answer),
                        QString::number(r.id), QString::number(r.passed)});
    list.addRows(std::move(rows));
    if (!listing.ok)
        return 0;
    // For example, 37 rows give "记录数：37".
    ui::setCaption(m_lblRCT, QStringLiteral("记录数：") + QString::number(n));
    // As wide as its text, as the design's label sizes itself: never over "修 改 " beside it.
    m_lblRCT->adjustSize();
    return n;
}

void frmKnowledge::RefreshList() {
    // Always lists without a search text, whatever Text1 holds, but it still uses the selected
    // filter.
    GetListQST(*m_lv1, "qzn_qst", 1, {});
}

std::optional<std::int64_t> frmKnowledge::rowId(int row) const {
    return parseId(m_lv1->text(row, kIdColumn).toStdString());
}

bool frmKnowledge::eventFilter(QObject* watched, QEvent* event) {
    // Both kinds of event are passed on to the base class, so the box and the buttons still handle
    // them themselves.
    if (watched == m_text1 && event->type() == QEvent::KeyRelease) {
        Text1_KeyUp();
    } else if (event->type() == QEvent::MouseButtonRelease) {
        for (int i = 0; i < 3; ++i)
            if (watched == m_option1[i]) {
                // After the button has taken the click, so that the listing sees the new choice.
                QPointer<frmKnowledge> self(this);
                // The QPointer drops the posted call if the form is destroyed before it runs.
                loop::post([self, i] {
                    if (self)
                        self->Option1_MouseUp(i);
                });
            }
    }
    return QWidget::eventFilter(watched, event);
}

void frmKnowledge::Option1_MouseUp(int) {
    // The current search text is applied together with the new filter.
    GetListQST(*m_lv1, "qzn_qst", 1, m_text1->text().toStdString());
}

void frmKnowledge::Text1_KeyUp() {
    // An empty search box lists nothing new, so clearing it leaves the last result on screen.
    if (!m_text1->text().isEmpty())
        GetListQST(*m_lv1, "qzn_qst", 1, m_text1->text().toStdString());
}

void frmKnowledge::Lv1_MouseUp(Qt::MouseButton button) {
    // GetSelectedIndex is treated as counting from 1, with -1 when no row is selected; the row
    // methods below take one less.
    const int index = GetSelectedIndex(*m_lv1);
    if (index == -1)
        return;
    m_txtKeyWord->setText(QString::fromStdString(GetSelectedSubItem(*m_lv1, 1)));
    m_txtQST->setPlainText(QString::fromStdString(GetSelectedSubItem(*m_lv1, 2)));
    m_txtResult->setPlainText(QString::fromStdString(GetSelectedSubItem(*m_lv1, 3)));
    const QString id = QString::fromStdString(GetSelectedSubItem(*m_lv1, 4));
    m_txtId->setText(id);
    m_txtPass->setText(id);
    const int row = index - 1;
    // The clicked row turns red when it is checked and blue when it is not.
    m_lv1->setRowForeground(row, m_lv1->isChecked(row) ? kRed : kBlue);
    if (button == Qt::RightButton)
        DeleteCheckedRecords();
}

// Asks first, then deletes each checked row by its hidden id. Only the first failure is kept and
// shown; a row whose id is not a number counts as a failure. The success box appears only when
// nothing failed. The list is reloaded whenever at least one row went. "请先选中记录" appears only when
// no row was checked and nothing failed.
void frmKnowledge::DeleteCheckedRecords() {
    if (ui::msgBox("是否需要删除选中的记录内容？", desktop::MB_YESNO, std::string("询问")) != desktop::IDYES)
        return;
    bool deleted = false;
    std::string error;
    for (int row = m_lv1->rowCount() - 1; row >= 0; --row) {
        if (!m_lv1->isChecked(row))
            continue;
        const auto id = rowId(row);
        if (id && engine::deleteRecord("qzn_qst", *id))
            deleted = true;
        else if (error.empty())
            error = id ? engine::describeDbError(engine::lastRecordError()) : "记录编号无效";
    }
    if (!error.empty())
        ui::msgBox("删除失败：" + error, desktop::MB_OK | desktop::MB_ICONEXCLAMATION, std::string(kHint));
    if (deleted) {
        m_txtPass->clear();
        if (error.empty())
            ui::msgBox("删除成功\r\n删除记录", desktop::MB_OK | desktop::MB_ICONSTOP, std::string(kHint));
        RefreshList();
    } else if (error.empty()) {
        ui::msgBox("请先选中记录", desktop::MB_OK, std::string(kHint));
    }
}

void frmKnowledge::Command2_Click(int index) {
    // Index 2 is the close button and needs no selection.
    if (index == 2) {
        formWindow().unload();
        return;
    }
    // A row must have been clicked since the last approval or deletion, which filled TxtPass.
    if (m_txtPass->text().isEmpty()) {
        ui::msgBox("请先点击要修改的记录来选择它", desktop::MB_OK, std::string(kHint));
        return;
    }
    const std::string word = index == 1 ? "审核通过" : "不启用";
    bool changed = false;
    std::string error;
    for (int row = m_lv1->rowCount() - 1; row >= 0; --row) {
        if (!m_lv1->isChecked(row))
            continue;
        const auto id = rowId(row);
        if (id &&
            engine::saveRecordField("qzn_qst", *id, "passed", std::to_string(index), engine::kKindInt16))
            changed = true;
        else if (error.empty())
            error = id ? engine::describeDbError(engine::lastRecordError()) : "记录编号无效";
    }
    if (!error.empty())
        ui::msgBox("操作失败：" + error, desktop::MB_OK | desktop::MB_ICONEXCLAMATION, std::string(kHint));
    // Error and success messages follow the same rules as DeleteCheckedRecords.
    if (changed) {
        m_txtPass->clear();
        if (error.empty())
            ui::msgBox("操作成功\r\n" + word, desktop::MB_OK, std::string(kHint));
        RefreshList();
    } else if (error.empty()) {
        ui::msgBox("请先选中记录", desktop::MB_OK, std::string(kHint));
    }
}

void frmKnowledge::cmdEdit_Click() {
    // The edit needs all three texts and the id of a clicked row.
    if (m_txtKeyWord->text().isEmpty() || m_txtQST->toPlainText().isEmpty() ||
        m_txtResult->toPlainText().isEmpty() || m_txtId->text().isEmpty()) {
        ui::msgBox("请填写好各项内容", desktop::MB_OK, std::string(kHint));
        m_txtKeyWord->setFocus();
        return;
    }
    const auto id = parseId(m_txtId->text().toStdString());
    // A row deleted meanwhile is not written again as a new one: the helper refuses its id.
    if (id && engine::saveRecord("qzn_qst", *id, "keywords", keywordText(), "Question", questionText(),
                                 "Answer", answerText(), 2, "passed", 1)) {
        ui::msgBox("修改成功", desktop::MB_OK, std::string(engine::kProgramTitle));
        // Clearing the id makes a second click ask for a row again instead of writing it twice.
        m_txtId->clear();
    } else {
        ui::msgBox("修改失败：" + (id ? engine::describeDbError(engine::lastRecordError())
                                      : std::string("记录编号无效")),
                   desktop::MB_OK | desktop::MB_ICONEXCLAMATION, std::string(kHint));
    }
    // The list is reloaded after both success and failure, so it shows what the table now holds.
    RefreshList();
}

void frmKnowledge::Command1_Click() {
    showKeyWordForm();
}

// Builds the form when none exists, and the constructor loads it. An existing form is only loaded
// again if it was unloaded.
frmKnowledge& knowledgeForm() {
    QPointer<frmKnowledge>& form = programForm();
    if (!form)
        form = new frmKnowledge();
    else
        form->loadForm();
    return *form;
}

// Shown modeless and brought to the front, so a form that is already open comes forward.
frmKnowledge& showKnowledgeForm() {
    frmKnowledge& form = knowledgeForm();
    form.show();
    form.raise();
    form.activateWindow();
    return form;
}

} // namespace qzn::dialogs
