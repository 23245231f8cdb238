/*
 * Checks the random-reply dialog, which works on the qzn_rnd table through the DialogTest fixture
 * (database, desktop, recorded boxes and column reads). The list Lv1 shows a running number in
 * column 0, the reply text in column 1 and the database id in column 2. Choosing a row copies its
 * text and id into txtEdit and txtId, which the change button then uses. A right-click asks a
 * yes/no question before deleting the row.
 */
#include "DialogFixture.h"

#include "kefujiqiren/dialogs/FrmRnd.h"
#include "kefujiqiren/dialogs/ModList.h"
#include "platform/desktop/Api.h"
#include "platform/ui/Messages.h"

#include <QLineEdit>

using namespace qzn;
using namespace qzn::dialogs;
using qzn::testing::DialogTest;

namespace {

class FrmRndTest : public DialogTest {
protected:
    // A null entry inserts a database NULL instead of text.
    void addReplies(std::initializer_list<const char*> texts) {
        for (const char* t : texts)
            ASSERT_TRUE(m_db->addRow("qzn_rnd", {{"ASW", t ? db::Value(t) : db::Value()}}));
    }
    // Reads one list column, top to bottom, as plain strings.
    std::vector<std::string> listed(const FrmRnd& f, int col) {
        std::vector<std::string> out;
        for (int r = 0; r < f.Lv1()->rowCount(); ++r)
            out.push_back(f.Lv1()->text(r, col).toStdString());
        return out;
    }
    // Selects the row and then calls the click handler directly; that handler is what fills
    // txtEdit and txtId.
    void choose(FrmRnd& f, int row) {
        f.Lv1()->selectRow(row);
        f.lv1Click();
    }
};

} // namespace

TEST_F(FrmRndTest, LoadListsTheRepliesInIdOrderUnderTheirCaptionsAndANullDoesNotHideTheRest) {
    addReplies({"恩？", nullptr, "是吧"});
    FrmRnd f;
    EXPECT_EQ(f.windowTitle(), "清禾宝--广告语-随机回复");
    EXPECT_EQ(f.Lv1()->columnCaption(0), "编号");
    EXPECT_EQ(f.Lv1()->columnCaption(1), "广告语");
    EXPECT_EQ(listed(f, 0), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(listed(f, 1), (std::vector<std::string>{"恩？", "", "是吧"}));
    // Column 2 holds the database id, while column 0 is only the running position.
    EXPECT_EQ(listed(f, 2), (std::vector<std::string>{"1", "2", "3"}));
    // GetList returns the number of rows it loaded, and 0 for a table that does not exist.
    EXPECT_EQ(f.GetList(*f.Lv1(), "qzn_rnd", 0), 3);
    EXPECT_EQ(f.GetList(*f.Lv1(), "qzn_nothing", 0), 0);
}

TEST_F(FrmRndTest, AddStoresTrimmedTextOrAsksForIt) {
    FrmRnd f;
    f.cmdAddClick();
    EXPECT_EQ(lastBox(), "请先输入内容");
    EXPECT_EQ(boxes().back().title, "青禾宝智能客服人");
    EXPECT_TRUE(column("qzn_rnd", "ASW").empty());

    // Blanks and apostrophes are removed: "  欢迎光临'小店'  " is stored as "欢迎光临小店".
    f.TxtAdd()->setText("  欢迎光临'小店'  ");
    f.cmdAddClick();
    EXPECT_EQ(lastBox(), "添加成功");
    EXPECT_TRUE(f.TxtAdd()->text().isEmpty());
    // Blanks only are not empty for the check, and are stored as empty text.
    f.TxtAdd()->setText("   ");
    f.cmdAddClick();
    EXPECT_EQ(column("qzn_rnd", "ASW"), (std::vector<std::string>{"欢迎光临小店", ""}));
    EXPECT_EQ(listed(f, 1), (std::vector<std::string>{"欢迎光临小店", ""}));
}

TEST_F(FrmRndTest, ChangeNoticesNeverLandInTheTextBoxSoASecondClickStoresNothing) {
    addReplies({"恩？", "哦"});
    FrmRnd f;
    choose(f, 1);
    EXPECT_EQ(f.txtEdit()->text(), "哦");
    EXPECT_EQ(f.txtId()->text(), "2");
    f.txtEdit()->setText("好的");
    f.cmdEditClick();
    EXPECT_EQ(lastBox(), "修改成功");
    EXPECT_TRUE(f.txtEdit()->text().isEmpty());
    EXPECT_TRUE(f.txtId()->text().isEmpty());
    EXPECT_EQ(column("qzn_rnd", "ASW"), (std::vector<std::string>{"恩？", "好的"}));

    // After a successful change txtId is empty again, so this second click has no row to change.
    f.cmdEditClick();
    EXPECT_EQ(lastBox(), "请先选择内容");
    EXPECT_TRUE(f.txtEdit()->text().isEmpty());
    // A chosen row whose text was emptied: the notice again, and the row keeps its text.
    choose(f, 0);
    f.txtEdit()->clear();
    f.cmdEditClick();
    EXPECT_EQ(lastBox(), "请先选择内容");
    // A click after the refusal still stores nothing, so the emptied text never reaches the row.
    f.cmdEditClick();
    EXPECT_EQ(column("qzn_rnd", "ASW"), (std::vector<std::string>{"恩？", "好的"}));
}

TEST_F(FrmRndTest, RightClickDeletesAfterTheQuestionAndNumbersTheRestAgain) {
    addReplies({"恩？", "哦", "是吧"});
    FrmRnd f;
    f.show();
    m_desk.loop().doEvents();
    const desktop::Hwnd lv = f.formWindow().controlHwnd("Lv1");
    desktop::Rect row{};
    // Gets the rectangle of item 1, the second row; its centre is packed as lParam with y in the
    // high 16 bits and x in the low 16.
    ASSERT_EQ(desktop::sendMessage(lv, ui::LVM_GETITEMRECT, 1, reinterpret_cast<desktop::LParam>(&row)), 1);
    const desktop::LParam at = (((row.top + row.bottom) / 2) << 16) | ((row.left + row.right) / 2);
    auto rightClick = [&] {
        desktop::sendMessage(lv, desktop::WM_RBUTTONDOWN, 0, at);
        desktop::sendMessage(lv, desktop::WM_RBUTTONUP, 0, at);
    };

    // The scripted answer is given to the next message box, so the question is answered No.
    m_desk.messageBoxes().script(desktop::IDNO);
    rightClick();
    ASSERT_FALSE(boxes().empty());
    EXPECT_EQ(boxes().back().text, "是否需要删除这条内容:\r\n\r\n哦");
    EXPECT_EQ(boxes().back().title, "询问");
    EXPECT_EQ(boxes().back().buttons(), desktop::MB_YESNO);
    EXPECT_EQ(column("qzn_rnd", "ASW").size(), 3u);

    m_desk.messageBoxes().script(desktop::IDYES);
    rightClick();
    EXPECT_EQ(lastBox(), "删除成功");
    EXPECT_EQ(column("qzn_rnd", "ASW"), (std::vector<std::string>{"恩？", "是吧"}));
    // Running numbers close up to 1, 2, while the ids keep their gap (1, 3).
    EXPECT_EQ(listed(f, 0), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(listed(f, 2), (std::vector<std::string>{"1", "3"}));
}

TEST_F(FrmRndTest, AChangeOfARowDeletedMeanwhileStoresNothing) {
    addReplies({"恩？", "哦"});
    FrmRnd f;
    choose(f, 1);
    // The row is deleted behind the form's back, after it was chosen.
    ASSERT_TRUE(m_db->deleteRow("qzn_rnd", 2));
    f.txtEdit()->setText("新的");
    f.cmdEditClick();
    EXPECT_EQ(lastBox(), "这条内容已经不存在了（可能已被删除），没有保存");
    EXPECT_TRUE(f.txtId()->text().isEmpty());
    EXPECT_EQ(column("qzn_rnd", "ASW"), (std::vector<std::string>{"恩？"}));
    EXPECT_EQ(listed(f, 1), (std::vector<std::string>{"恩？"}));
}

TEST_F(FrmRndTest, RowsWithWideIdsAreChangedAndDeletedExactly) {
    // 4464 is what 70000 becomes when cut to 16 bits.
    ASSERT_TRUE(m_db->executeScript("insert into qzn_rnd(id, ASW) values "
                                    "(1, '恩？'), (4464, '哦'), (40000, '是吧'), (70000, '好的');"));
    FrmRnd f;
    EXPECT_EQ(listed(f, 2), (std::vector<std::string>{"1", "4464", "40000", "70000"}));
    // Row 2 has id 40000, which is above the signed 16-bit range as well.
    choose(f, 2);
    EXPECT_EQ(f.txtId()->text(), "40000");
    f.txtEdit()->setText("是的");
    f.cmdEditClick();
    EXPECT_EQ(lastBox(), "修改成功");
    EXPECT_EQ(column("qzn_rnd", "ASW"), (std::vector<std::string>{"恩？", "哦", "是的", "好的"}));

    // Selects the row and calls the mouse-up handler directly, in place of sending window
    // messages.
    f.Lv1()->selectRow(3);
    m_desk.messageBoxes().script(desktop::IDYES);
    f.lv1MouseUp(Qt::RightButton);
    EXPECT_EQ(lastBox(), "删除成功");
    EXPECT_EQ(column("qzn_rnd", "ASW"), (std::vector<std::string>{"恩？", "哦", "是的"}));
    EXPECT_EQ(listed(f, 2), (std::vector<std::string>{"1", "4464", "40000"}));
}
