/*
 * Maintains the qzn_rnd reply table in a form with an "add" group and a "view/change" group. The
 * constructor builds the connection string for answer.dll in the program folder, then fills the
 * list. A left click copies the row's reply and id into the edit box and the hidden txtId box;
 * cmdEditClick saves by that id. A right click deletes a row after a yes/no question and removes
 * it locally. Adding and changing reload the whole list from the database.
 */
#include "kefujiqiren/dialogs/FrmRnd.h"

#include "kefujiqiren/dialogs/ListDialog.h"
#include "kefujiqiren/dialogs/ModList.h"
#include "kefujiqiren/engine/ModVarkf.h"
#include "kefujiqiren/engine/Moddbcon.h"
#include "platform/db/Database.h"
#include "platform/db/Schema.h"
#include "platform/paths/Paths.h"
#include "platform/skin/TextColours.h"
#include "platform/ui/MessageBoxes.h"
#include "platform/ui/Twips.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace qzn::dialogs {

namespace {

constexpr const char* kHint = "2、提示：广告语很重要！当匹配不到合适答案时，将随机抽取其中一条广告语来答复。";

} // namespace

FrmRnd::FrmRnd(QWidget* parent)
    : ui::Form({.name = "FrmRnd", .caption = "清禾宝--广告语-随机回复", .maxButton = false}, parent) {
    resize(ui::twipsToPixels(9480), ui::twipsToPixels(7200));

    auto* frame2 = new QGroupBox(QStringLiteral("添加"), this);
    frame2->setObjectName("Frame2");
    ui::placeTwips(frame2, 120, 120, 9240, 1695);
    auto* label1 = new QLabel(QStringLiteral("1、添加新的广告语："), frame2);
    label1->setObjectName("Label1");
    ui::placeTwips(label1, 240, 360, 1935, 255);
    m_txtAdd = new QLineEdit(frame2);
    m_txtAdd->setObjectName("TxtAdd");
    ui::placeTwips(m_txtAdd, 2160, 300, 5400, 330);
    m_cmdAdd = new QPushButton(QStringLiteral("添 加"), frame2);
    m_cmdAdd->setObjectName("cmdAdd");
    ui::placeTwips(m_cmdAdd, 7800, 240, 1215, 435);
    // The hint as a shadowed text: a grey copy about 10 twips under the dark red one.
    QLabel* hint[2];
    // hint[1] is created after hint[0], so as a later sibling it stacks above the offset grey
    // copy.
    for (int i = 0; i < 2; ++i) {
        hint[i] = new QLabel(QString::fromUtf8(kHint), frame2);
        hint[i]->setObjectName(QString::fromStdString(ui::arrayName("Label2", i)));
        ui::placeTwips(hint[i], 240 + (i == 0 ? 15 : 0), 960 + (i == 0 ? 15 : 0), 8800, 495);
        hint[i]->setWordWrap(true);
    }
    skin::setTextColour(hint[1], QColor(0x80, 0x00, 0x00));
    skin::setShadowColour(hint[0], QColor(0xc0, 0xc0, 0xc0), hint[1]);

    auto* frame1 = new QGroupBox(QStringLiteral("查看/修改"), this);
    frame1->setObjectName("Frame1");
    ui::placeTwips(frame1, 120, 1920, 9240, 5160);
    auto* label3 = new QLabel(QStringLiteral("1、修改广告语："), frame1);
    label3->setObjectName("Label3");
    ui::placeTwips(label3, 240, 360, 1695, 255);
    m_txtEdit = new QLineEdit(frame1);
    m_txtEdit->setObjectName("txtEdit");
    ui::placeTwips(m_txtEdit, 1920, 300, 5640, 330);
    m_cmdEdit = new QPushButton(QStringLiteral("修 改 "), frame1);
    m_cmdEdit->setObjectName("cmdEdit");
    ui::placeTwips(m_cmdEdit, 7800, 240, 1215, 435);
    m_lv1 = createListView(frame1, rndListColumns());
    ui::placeTwips(m_lv1, 240, 840, 8775, 4155);
    m_txtId = new QLineEdit(frame1);
    m_txtId->setObjectName("txtId");
    // Holds the id of the row picked for editing; the user never sees it.
    m_txtId->setVisible(false);

    connect(m_cmdAdd, &QPushButton::clicked, this, [this] { cmdAddClick(); });
    connect(m_cmdEdit, &QPushButton::clicked, this, [this] { cmdEditClick(); });
    m_lv1->onClick = [this] { lv1Click(); };
    m_lv1->onMouseUp = [this](Qt::MouseButton button, QPoint) { lv1MouseUp(button); };
    formWindow().mirrorControls();

    // Load: the captions of the first two columns, the connection, the list.
    m_lv1->setColumnCaption(0, QStringLiteral("编号"));
    m_lv1->setColumnCaption(1, QStringLiteral("广告语"));
    // Must come before RefreshList, because GetList opens its connection from memory().connString.
    engine::buildConnString(paths::programFolder() + "\\answer.dll");
    RefreshList();
}

int FrmRnd::GetList(ui::ListView& ListView, const std::string& tblName1, int /*tblIndex*/) {
    // Only a table of the fixed schema reaches the statement.
    if (!db::findTable(tblName1))
        return 0;
    auto db = db::Database::openConnection(engine::memory().connString);
    if (!db)
        return 0;
    // The table name is quoted after findTable has accepted it. Ordering by id keeps the list
    // order stable between reloads.
    auto rs = db->query("select id, ASW from " + db::quoteIdent(tblName1) + " order by id");
    if (!rs)
        return 0;
    std::vector<std::vector<QString>> rows;
    rows.reserve(rs->rows().size());
    // Each row passes the reply before the id, matching sub-items 1 and 2 that lv1Click and
    // lv1MouseUp read back.
    for (const auto& row : rs->rows())
        rows.push_back({QString::fromStdString(engine::nullToEmpty(row[1])),
                        QString::fromStdString(engine::nullToEmpty(row[0]))});
    fillList(ListView, std::move(rows));
    return rs->recordCount();
}

void FrmRnd::RefreshList() {
    GetList(*m_lv1, "qzn_rnd", 0);
}

void FrmRnd::cmdAddClick() {
    // Only an empty box is refused; text made only of blanks is stored.
    if (m_txtAdd->text().isEmpty()) {
        ui::msgBox("请先输入内容");
        m_txtAdd->setFocus();
        return;
    }
    // On a failed save the text stays in the box for another try.
    if (!engine::saveRecordField("qzn_rnd", -1, "ASW", m_txtAdd->text().toStdString(), engine::kKindText))
        return;
    ui::msgBox("添加成功");
    m_txtAdd->clear();
    RefreshList();
}

void FrmRnd::cmdEditClick() {
    // The notices go to a message box, never into the text box, so a second click cannot store
    // a notice as a reply.
    const auto id = engine::rowIdOf(m_txtId->text().toStdString());
    if (m_txtEdit->text().isEmpty() || !id) {
        ui::msgBox("请先选择内容");
        m_txtEdit->setFocus();
        return;
    }
    if (engine::saveRecordField("qzn_rnd", *id, "ASW", m_txtEdit->text().toStdString(), engine::kKindText)) {
        m_txtEdit->clear();
        m_txtId->clear();
        RefreshList();
        ui::msgBox("修改成功");
        return;
    }
    // rfind with position 0 tests whether the text starts with the prefix. When the row has gone,
    // both boxes are cleared so a repeat click cannot target the missing id; other errors keep the
    // texts. Both failure paths reload the list.
    if (engine::lastRecordError().rfind("no row with id", 0) == 0) {
        m_txtEdit->clear();
        m_txtId->clear();
        ui::msgBox("这条内容已经不存在了（可能已被删除），没有保存");
    }
    RefreshList();
}

void FrmRnd::lv1Click() {
    if (GetSelectedIndex(*m_lv1) == -1)
        return;
    m_txtEdit->setText(QString::fromStdString(GetSelectedSubItem(*m_lv1, 1)));
    m_txtId->setText(QString::fromStdString(GetSelectedSubItem(*m_lv1, 2)));
}

void FrmRnd::lv1MouseUp(Qt::MouseButton button) {
    if (button != Qt::RightButton || GetSelectedIndex(*m_lv1) == -1)
        return;
    const std::string text = GetSelectedSubItem(*m_lv1, 1);
    if (ui::msgBox("是否需要删除这条内容:\r\n\r\n" + text, desktop::MB_YESNO, std::string("询问")) !=
        desktop::IDYES)
        return;
    const auto id = engine::rowIdOf(GetSelectedSubItem(*m_lv1, 2));
    if (!id || !engine::deleteRecord("qzn_rnd", *id))
        return;
    ui::msgBox("删除成功");
    // Removes only the selected row and renumbers the rest, without re-reading the table.
    m_lv1->removeRow(m_lv1->selectedRow());
    RenumberList(*m_lv1);
}

} // namespace qzn::dialogs
