/*
 * Manages the stock phrases in table qzn_always. The constructor builds three group boxes for
 * adding, viewing and editing, and importing, plus a hidden category picker, then loads the list.
 * Adds and edits go through engine::saveRecord, and a right click on a list row deletes it after a
 * question. An import reads an .xls sheet in full before writing its phrases in one transaction.
 * After an add, edit or import the list is refilled through GetList, which also rebuilds the
 * picker, and rebuildPhrasePage asks the host to rebuild its phrase page; an add is also reported
 * to the maker's host.
 */
#include "kefujiqiren/dialogs/frmAlways.h"

#include "kefujiqiren/dialogs/ListDialog.h"
#include "kefujiqiren/dialogs/ModList.h"
#include "kefujiqiren/engine/KfHost.h"
#include "kefujiqiren/engine/Mod0327.h"
#include "kefujiqiren/engine/ModVarkf.h"
#include "kefujiqiren/engine/Moddbcon.h"
#include "platform/db/Database.h"
#include "platform/db/Schema.h"
#include "platform/loop/Loop.h"
#include "platform/paths/Paths.h"
#include "platform/sheet/Workbook.h"
#include "platform/skin/TextColours.h"
#include "platform/text/Convert.h"
#include "platform/ui/FileDialogs.h"
#include "platform/ui/MessageBoxes.h"
#include "platform/ui/Twips.h"
#include "shared/ModFun.h"
#include "shared/ModServer.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>
#include <filesystem>

namespace qzn::dialogs {

namespace {

constexpr const char* kImportCaption = "从EXCEL导入常用语";
constexpr const char* kImportBusy = "正在导入，请稍后....";
// The import reads from row 7 down to row 10000: column 2 marks a row as used, column 4 holds its
// phrase, and the first row with an empty mark ends the read.
constexpr unsigned kFirstRow = 7;
constexpr unsigned kLastRow = 10000;
constexpr unsigned kMarkColumn = 2;
constexpr unsigned kPhraseColumn = 4;

// The path last chosen in showOpenDialog, kept for the run of the program so the next dialog opens
// in its folder.
std::string& lastOpenPath() {
    static std::string path;
    return path;
}

// Strips leading and trailing spaces only, not tabs or line breaks; "  a b " gives "a b", and an
// all-space text gives an empty one.
std::string trimBlanks(const std::string& s) {
    const auto b = s.find_first_not_of(' ');
    if (b == std::string::npos)
        return {};
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

QLabel* label(QWidget* parent, const std::string& name, const char* text, int left, int top, int width) {
    auto* l = new QLabel(QString::fromUtf8(text), parent);
    l->setObjectName(QString::fromStdString(name));
    ui::placeTwips(l, left, top, width, 255);
    return l;
}

QLineEdit* textBox(QWidget* parent, const char* name, const char* text, int left, int top, int width) {
    auto* e = new QLineEdit(QString::fromUtf8(text), parent);
    e->setObjectName(name);
    ui::placeTwips(e, left, top, width, 315);
    return e;
}

QPushButton* button(QWidget* parent, const char* name, const char* text, int left, int top, int width) {
    auto* b = new QPushButton(QString::fromUtf8(text), parent);
    b->setObjectName(name);
    ui::placeTwips(b, left, top, width, 375);
    return b;
}

// The rows an import left out, named for the seller (the first twenty, then the count).
std::string skippedRowsNote(const std::vector<unsigned>& rows) {
    // Rows 7 and 9 give "第 7、9 行"; 25 rows name the first 20 and add "等，共 25 行".
    constexpr std::size_t kNamed = 20;
    std::string list;
    for (std::size_t i = 0; i < rows.size() && i < kNamed; ++i)
        list += (i == 0 ? "" : "、") + std::to_string(rows[i]);
    std::string named = "第 " + list + " 行";
    if (rows.size() > kNamed)
        named += "等，共 " + std::to_string(rows.size()) + " 行";
    return "以下各行第4列的公式没有可读的结果（错误值或空），未导入：" + named;
}

} // namespace

std::string showOpenDialog(const std::string& filter) {
    ui::OpenFileRequest request;
    request.filter = filter;
    request.title = "打开文件";
    if (!lastOpenPath().empty())
        request.initialFolder = std::filesystem::path(lastOpenPath()).parent_path().string();
    std::string path = ui::getOpenFileName(request);
    // NUL characters are removed from the chosen path before the blanks are trimmed.
    path.erase(std::remove(path.begin(), path.end(), '\0'), path.end());
    path = trimBlanks(path);
    // A cancelled dialog gives nothing, so a cancel never imports the file chosen before.
    if (!path.empty())
        lastOpenPath() = path;
    return path;
}

frmAlways::frmAlways(QWidget* parent)
    : ui::Form({.name = "frmAlways", .caption = "常用语管理", .maxButton = false}, parent) {
    resize(ui::twipsToPixels(9000), ui::twipsToPixels(8640));

    auto* frame2 = new QGroupBox(QStringLiteral("添加"), this);
    frame2->setObjectName("Frame2");
    ui::placeTwips(frame2, 120, 60, 8760, 1095);
    // The Label2 entries get indexes 1, 2 and 4 here and 0 and 3 in the import frame; the event
    // filter treats a left click on any of them as the picker toggle.
    label(frame2, ui::arrayName("Label1", 2), "1、添加新的常用语：", 120, 300, 1815);
    m_txtAdd = textBox(frame2, "TxtAdd", "", 1920, 240, 5400);
    m_cmdAdd = button(frame2, "cmdAdd", "添 加", 7440, 210, 1095);
    m_label2[1] = label(frame2, ui::arrayName("Label2", 1), "2、设置分类（标签）：", 120, 720, 1815);
    m_txtKey = textBox(frame2, "TxtKey", "", 1920, 660, 2175);
    m_label2[2] = label(frame2, ui::arrayName("Label2", 2), "查看已有的分类", 4200, 720, 1455);
    skin::setTextColour(m_label2[2], QColor(0xff, 0x00, 0x00));
    m_label2[2]->setToolTip(QStringLiteral("点击这里，可选择已有的分类名"));
    m_label2[2]->setCursor(Qt::PointingHandCursor);

    auto* frame3 = new QGroupBox(QStringLiteral("查看/修改"), this);
    frame3->setObjectName("Frame3");
    ui::placeTwips(frame3, 120, 1200, 8760, 5040);
    label(frame3, "Label3", "1、修改常用语：", 120, 300, 1455);
    m_txtEdit = textBox(frame3, "txtEdit", "", 1920, 240, 5400);
    m_cmdEdit = button(frame3, "cmdEdit", "修 改 ", 7440, 210, 1095);
    m_label2[4] = label(frame3, ui::arrayName("Label2", 4), "2、设置分类（标签）：", 120, 720, 1815);
    m_txtEditkey = textBox(frame3, "TxtEditkey", "", 1920, 660, 2175);
    m_lv1 = createListView(frame3, alwaysListColumns());
    ui::placeTwips(m_lv1, 120, 1080, 8520, 3840);
    // Holds the id of the row picked in the list, read from its hidden Tid column; cmdEditClick
    // saves under this id.
    m_txtId = textBox(frame3, "txtId", "", 4200, 660, 855);
    m_txtId->setVisible(false);

    auto* frame1 = new QGroupBox(QStringLiteral("数据导入"), this);
    frame1->setObjectName("Frame1");
    ui::placeTwips(frame1, 120, 6300, 8760, 2220);
    label(frame1, ui::arrayName("Label1", 0), "1、请输入表格中“常用语”所在的列数,在第", 120, 300, 3495);
    m_txtCols = textBox(frame1, "TxtCols", "1", 3600, 240, 495);
    m_label2[0] = label(frame1, ui::arrayName("Label2", 0), "列。", 4200, 300, 495);
    m_label2[3] = label(frame1, ui::arrayName("Label2", 3), "2、设置分类（标签）名：", 120, 720, 2055);
    m_txtKey2 = textBox(frame1, "TxtKey2", "默认", 2160, 660, 1935);
    label(frame1, ui::arrayName("Label1", 1), "3、选项", 120, 1140, 855);
    auto* append = new QRadioButton(QStringLiteral("追加到原来的数据后面"), frame1);
    append->setObjectName(QString::fromStdString(ui::arrayName("Option1", 0)));
    ui::placeTwips(append, 960, 1110, 2535, 315);
    append->setChecked(true);
    auto* replace = new QRadioButton(QStringLiteral("导入时，清空原来的常用语"), frame1);
    replace->setObjectName(QString::fromStdString(ui::arrayName("Option1", 1)));
    ui::placeTwips(replace, 3600, 1110, 2895, 315);
    replace->setEnabled(false);
    m_cmdImport = button(frame1, "cmdImport", kImportCaption, 960, 1620, 2655);
    m_command3 = button(frame1, "Command3", "关 闭", 6240, 1620, 1095);

    m_frameFenlei = new QGroupBox(QStringLiteral("分类名"), this);
    m_frameFenlei->setObjectName("FrameFenlei");
    ui::placeTwips(m_frameFenlei, 4200, 1080, 2655, 2895);
    // Filled background, so the picker hides the list lying under it while shown.
    m_frameFenlei->setAutoFillBackground(true);
    m_lstFenlei = new QListWidget(m_frameFenlei);
    m_lstFenlei->setObjectName("LstFenlei");
    ui::placeTwips(m_lstFenlei, 120, 300, 2415, 2010);
    m_command2 = button(m_frameFenlei, "Command2", "关闭", 840, 2400, 975);
    m_frameFenlei->setVisible(false);

    connect(m_cmdAdd, &QPushButton::clicked, this, [this] { cmdAddClick(); });
    connect(m_cmdEdit, &QPushButton::clicked, this, [this] { cmdEditClick(); });
    connect(m_cmdImport, &QPushButton::clicked, this, [this] { cmdImportClick(); });
    connect(m_command2, &QPushButton::clicked, this, [this] { m_frameFenlei->setVisible(false); });
    connect(m_command3, &QPushButton::clicked, this, [this] { formWindow().unload(); });
    connect(m_lstFenlei, &QListWidget::itemClicked, this, [this] { lstFenleiClick(); });
    m_lv1->onClick = [this] { lv1Click(); };
    m_lv1->onMouseUp = [this](Qt::MouseButton b, QPoint) { lv1MouseUp(b); };
    for (QLabel* l : m_label2)
        l->installEventFilter(this);
    m_txtAdd->installEventFilter(this);
    m_txtEdit->installEventFilter(this);
    formWindow().mirrorControls();

    // Load.
    engine::buildConnString(paths::programFolder() + "\\answer.dll");
    RefreshList();
    ui::moveTwips(m_frameFenlei, 4200, 1080);
}

// A left click on a Label2 entry toggles the picker and returns false, so Form's filter is skipped
// for that event and the label still receives it. Return or Enter in a phrase box only moves the
// focus to its category box; nothing is saved.
bool frmAlways::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease) {
        for (QLabel* l : m_label2)
            if (watched == l && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
                label2Click();
                return false;
            }
    } else if (event->type() == QEvent::KeyRelease) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (watched == m_txtAdd)
                m_txtKey->setFocus();
            else if (watched == m_txtEdit)
                m_txtEditkey->setFocus();
        }
    }
    return ui::Form::eventFilter(watched, event);
}

// Leaves the list untouched and returns 0 when the table does not exist or the query fails,
// showing a message in the second case. Rows come newest first (id descending), and each is built
// as ASW, id, aType, so after fillList adds the running number they match the columns 序号, 常用语,
// Tid, 分类.
int frmAlways::GetList(ui::ListView& ListView, const std::string& tblName1, int /*tblIndex*/) {
    if (!db::findTable(tblName1))
        return 0;
    auto db = db::Database::openConnection(engine::memory().connString);
    auto rs = db ? db->query("select id, ASW, aType from " + db::quoteIdent(tblName1) + " order by id desc")
                 : db::Result<db::Recordset>::failure(db.error());
    if (!rs) {
        ui::msgBox(rs.error());
        return 0;
    }
    // The picker is emptied only after a successful query and refilled from the same rows.
    m_lstFenlei->clear();
    std::vector<std::vector<QString>> rows;
    rows.reserve(rs->rows().size());
    for (const auto& row : rs->rows()) {
        const std::string category = engine::nullToEmpty(row[2]);
        rows.push_back({QString::fromStdString(engine::nullToEmpty(row[1])),
                        QString::fromStdString(engine::nullToEmpty(row[0])),
                        QString::fromStdString(category)});
        // The categories in use, once each (exact comparison), newest row's first.
        const QString trimmed = QString::fromStdString(trimBlanks(category));
        // Categories are compared after trimming spaces, so " 售后 " and "售后" make one entry; an
        // all-space category makes none.
        if (!trimmed.isEmpty() &&
            m_lstFenlei->findItems(trimmed, Qt::MatchExactly | Qt::MatchCaseSensitive).isEmpty())
            m_lstFenlei->addItem(trimmed);
    }
    fillList(ListView, std::move(rows));
    return rs->recordCount();
}

void frmAlways::RefreshList() {
    GetList(*m_lv1, "qzn_always", 0);
}

void frmAlways::rebuildPhrasePage() {
    // Without a host nothing is rebuilt.
    if (engine::KfHost* host = engine::kfHost())
        host->CreateTB("", "");
}

void frmAlways::label2Click() {
    // Each click flips the picker between shown and hidden; raise keeps it above the list.
    m_frameFenlei->setVisible(m_frameFenlei->isHidden());
    if (m_frameFenlei->isVisible())
        m_frameFenlei->raise();
}

void frmAlways::lstFenleiClick() {
    if (m_lstFenlei->count() == 0 || !m_lstFenlei->currentItem())
        return;
    m_txtKey->setText(m_lstFenlei->currentItem()->text());
    m_frameFenlei->setVisible(false);
}

void frmAlways::cmdAddClick() {
    if (m_txtAdd->text().isEmpty()) {
        ui::msgBox("请先输入常用语内容");
        m_txtAdd->setFocus();
        return;
    }
    const std::string phrase = m_txtAdd->text().toStdString();
    const std::string category = m_txtKey->text().toStdString();
    // Passes -1 as the id, where cmdEditClick passes the chosen row's id. On failure the form
    // keeps its texts and neither refreshes nor sends the report.
    if (!engine::saveRecord("qzn_always", -1, "ASW", phrase, "aType", category, "", "", 2, "", 0))
        return;
    ui::msgBox("添加成功");
    m_txtAdd->clear();
    m_txtKey->clear();
    RefreshList();
    rebuildPhrasePage();
    // Pending events are handled first, so the cleared boxes and the refilled list are painted
    // before the one-second wait and the report.
    loop::doEvents();
    shared::waitSeconds(1);
    sendPhraseReport(phrase, category);
}

void frmAlways::sendPhraseReport(const std::string& phrase, const std::string& category) {
    // The maker's host is a setting; without it nothing is sent.
    const std::string url = shared::makerUrl("/qzn/addAlways.asp?ASW=" + shared::urlEncodeGbk(phrase) +
                                             "&aType=" + shared::urlEncodeGbk(category) + "&CURmyKfName=" +
                                             shared::urlEncodeGbk(engine::memory().settings.sellerAccount));
    if (!url.empty())
        engine::httpGetText(url);
}

void frmAlways::cmdEditClick() {
    // Notices go to message boxes, never into the phrase box, so a notice is never stored.
    const auto id = engine::rowIdOf(m_txtId->text().toStdString());
    if (m_txtEdit->text().isEmpty() || !id) {
        ui::msgBox("请先选择内容");
        m_txtEdit->setFocus();
        return;
    }
    // Phrase and category change together or not at all.
    if (!engine::saveRecord("qzn_always", *id, "ASW", m_txtEdit->text().toStdString(), "aType",
                            m_txtEditkey->text().toStdString(), "", "", 2, "", 0)) {
        // An error starting with "no row with id" means the row was deleted meanwhile, so the
        // boxes are cleared and the list is reloaded. Other failures return with the texts kept.
        if (engine::lastRecordError().rfind("no row with id", 0) == 0) {
            ui::msgBox("这条常用语已经不存在了（可能已被删除），没有保存");
            m_txtEdit->clear();
            m_txtId->clear();
            RefreshList();
        }
        return;
    }
    m_txtEdit->clear();
    m_txtId->clear();
    RefreshList();
    rebuildPhrasePage();
    ui::msgBox("修改成功");
}

void frmAlways::lv1Click() {
    if (GetSelectedIndex(*m_lv1) == -1)
        return;
    // Sub-item 1 is 常用语, 2 is Tid, and 3 is 分类.
    m_txtEdit->setText(QString::fromStdString(GetSelectedSubItem(*m_lv1, 1)));
    m_txtId->setText(QString::fromStdString(GetSelectedSubItem(*m_lv1, 2)));
    m_txtEditkey->setText(QString::fromStdString(GetSelectedSubItem(*m_lv1, 3)));
}

void frmAlways::lv1MouseUp(Qt::MouseButton button) {
    if (button != Qt::RightButton || GetSelectedIndex(*m_lv1) == -1)
        return;
    if (ui::msgBox("是否需要删除这条内容:\r\n\r\n" + GetSelectedSubItem(*m_lv1, 1), desktop::MB_YESNO,
                   std::string("询问")) != desktop::IDYES)
        return;
    const auto id = engine::rowIdOf(GetSelectedSubItem(*m_lv1, 2));
    if (!id || !engine::deleteRecord("qzn_always", *id))
        return;
    ui::msgBox("删除成功", desktop::MB_OK | desktop::MB_ICONSTOP);
    // The row is removed locally without a new query, then the rest are numbered again; deleting
    // row 3 of 5 leaves rows 1 to 4.
    m_lv1->removeRow(m_lv1->selectedRow());
    RenumberList(*m_lv1);
    rebuildPhrasePage();
}

void frmAlways::cmdImportClick() {
    const std::string cols = m_txtCols->text().toStdString();
    // The text must be a number; it is converted through a double and truncated, so "4.7" gives 4.
    if (cols.empty() || !text::isNumeric(cols)) {
        ui::msgBox("请告诉我常用语在你要导入的 Excel 表的第几列");
        return;
    }
    importPhrasesFromExcel(static_cast<int>(text::toDouble(cols).value_or(0)),
                           m_txtKey2->text().toStdString());
}

void frmAlways::importPhrasesFromExcel(int /*column*/, const std::string& categoryText) {
    // An empty category is stored as 默认.
    const std::string category = categoryText.empty() ? std::string("默认") : categoryText;
    // The filter holds a description and its pattern, separated by a NUL character.
    const std::string path = showOpenDialog(std::string("Excel文件(*.xls)") + '\0' + "*.xls");
    if (path.empty() || !shared::fileExists(path))
        return;
    ui::setCaption(m_cmdImport, QString::fromUtf8(kImportBusy));
    m_cmdImport->setEnabled(false);
    // The import runs without returning to the event loop, so the busy caption is painted at once.
    m_cmdImport->repaint();
    auto restore = [this] {
        ui::setCaption(m_cmdImport, QString::fromUtf8(kImportCaption));
        m_cmdImport->setEnabled(true);
    };
    // Shows the reason and restores the button; `return fail(...)` works because the lambda
    // returns void.
    auto fail = [&](const std::string& why) {
        ui::msgBox(why);
        restore();
    };

    std::string error;
    auto book = sheet::Workbook::open(path, error);
    if (!book)
        return fail(error);
    // Read first, store after: a cell that cannot be read stores nothing.
    std::vector<std::string> phrases;
    std::vector<unsigned> skipped; // rows whose phrase is a formula without a value to store
    for (unsigned r = kFirstRow; r <= kLastRow; ++r) {
        sheet::Cell mark, phrase;
        // The phrase cell is read only when the mark cell is not empty; a read error in either
        // stops the import before anything is stored.
        if (!book->read(r, kMarkColumn, mark, error) ||
            (!mark.empty() && !book->read(r, kPhraseColumn, phrase, error)))
            return fail(error);
        if (mark.empty())
            break;
        // A formula gives the result the sheet computed last; one without a value (an error, an
        // empty result) is not stored as an empty phrase.
        if (phrase.kind == sheet::CellKind::NoValue || (phrase.formula && phrase.text.empty())) {
            skipped.push_back(r);
            continue;
        }
        phrases.push_back(phrase.text);
    }
    // The workbook is closed before the database is opened.
    book.reset();
    // Every marked row was skipped, so the message names them and nothing is written.
    if (phrases.empty() && !skipped.empty())
        return fail("没有导入任何常用语：" + skippedRowsNote(skipped));
    if (phrases.empty())
        return fail("没有找到可导入的常用语：表格从第7行起，第2列应有内容，常用语在第4列");

    auto db = db::Database::openConnection(engine::memory().connString);
    if (!db)
        return fail(db.error());
    {
        // All rows in one transaction: a refused row adds none.
        db::Transaction tx(*db);
        if (!tx.status())
            return fail(tx.status().error());
        for (const std::string& p : phrases) {
            // Imported phrases are stored as the sheet holds them (not trimmed, apostrophes kept).
            auto added = db->addRow("qzn_always", {{"ASW", db::Value(p)}, {"aType", db::Value(category)}});
            if (!added)
                return fail(added.error());
        }
        if (auto s = tx.commit(); !s)
            return fail(s.error());
    }
    // Skipped rows are named after a successful import too, and the stored phrases stay in place.
    ui::msgBox(skipped.empty() ? std::string("数据导入成功")
                               : "数据导入成功\r\n\r\n" + skippedRowsNote(skipped));
    restore();
    // The list and the host's phrase page are reloaded only after the button is restored.
    RefreshList();
    rebuildPhrasePage();
}

} // namespace qzn::dialogs
