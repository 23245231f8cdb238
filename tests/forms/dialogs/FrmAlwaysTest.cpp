/*
 * Exercises the phrase dialog frmAlways on a fresh qzn_always table: the listing and its category
 * picker, adding with a report to an HTTP server, editing, deleting with the right button, and
 * importing phrases from .xls workbooks. Rows are seeded straight into the database and read back
 * by id through column(), while listed() reads what the dialog's list shows. Imports run through a
 * scripted open-file dialog. A temporary message-box handler snapshots the import button at the
 * moment the closing box appears and collects the texts of boxes shown during the import.
 * m_host.rebuilds counts the phrase-page rebuilds each action triggers.
 */
#include "DialogFixture.h"

#include "kefujiqiren/dialogs/ModList.h"
#include "kefujiqiren/dialogs/frmAlways.h"
#include "kefujiqiren/engine/ModVarkf.h"
#include "platform/desktop/MessageBox.h"
#include "platform/ui/FileDialogs.h"
#include "tests/fixtures/HttpFixtureServer.h"
#include "tests/support/XlsWriter.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <filesystem>
#include <fstream>

using namespace qzn;
using namespace qzn::dialogs;
using qzn::testing::DialogTest;
using qzn::testing::XlsWriter;

namespace {

class FrmAlwaysTest : public DialogTest {
protected:
    // The open-file handler captures this, so it is reset before the fixture goes away.
    void TearDown() override {
        ui::setOpenFileHandler({});
        DialogTest::TearDown();
    }
    // Rows get ids in insertion order, which both column() and the dialog's newest-first list rely
    // on.
    void addPhrase(const char* asw, const char* type) {
        ASSERT_TRUE(m_db->addRow("qzn_always", {{"ASW", db::Value(asw)}, {"aType", db::Value(type)}}));
    }
    // Column 0 holds the row's position from 1, column 1 the phrase and column 2 the database id.
    static std::vector<std::string> listed(const frmAlways& f, int col) {
        std::vector<std::string> out;
        for (int r = 0; r < f.Lv1()->rowCount(); ++r)
            out.push_back(f.Lv1()->text(r, col).toStdString());
        return out;
    }
    static std::vector<std::string> categories(const frmAlways& f) {
        std::vector<std::string> out;
        for (int i = 0; i < f.LstFenlei()->count(); ++i)
            out.push_back(f.LstFenlei()->item(i)->text().toStdString());
        return out;
    }
    // Selecting a row alone fills nothing; lv1Click is what loads the phrase, id and category into
    // the edit fields.
    void choose(frmAlways& f, int row) {
        f.Lv1()->selectRow(row);
        f.lv1Click();
    }
    // The open-file dialog answers with path (empty: cancelled) and counts its showings.
    void answerFileDialog(const std::string& path) {
        // Captures path by value. Each call counts a showing and keeps the request's filter and
        // title; an empty path stands for a cancel.
        ui::setOpenFileHandler([this, path](const ui::OpenFileRequest& r) {
            ++m_fileDialogs;
            m_lastFilter = r.filter;
            m_lastTitle = r.title;
            return path;
        });
    }
    // Saved in m_dir, the test folder that beforeConnect makes the program folder. EXPECT rather
    // than ASSERT lets a helper that returns a value report the failure.
    std::string sheetFile(const XlsWriter& x, const std::string& name = "phrases.xls") {
        const std::string path = m_dir + "/" + name;
        EXPECT_TRUE(x.save(path));
        return path;
    }
    // Rows 7 .. 6 + n with a mark in column B and the phrase "p<row>" in column D.
    static XlsWriter sheetWithPhrases(unsigned n) {
        // Row 1 gets a title cell. Each phrase row's mark in column B is its own row number, for
        // example 7 for "p7".
        XlsWriter x;
        x.text(1, 1, u"常用语导入表");
        for (unsigned r = 7; r < 7 + n; ++r) {
            x.number(r, 2, r);
            const std::string p = "p" + std::to_string(r);
            // Widening byte by byte is enough only because "p" and digits are ASCII.
            x.text(r, 4, std::u16string(p.begin(), p.end()));
        }
        return x;
    }
    // Imports through the button with the given file chosen; the button's state while the import's
    // closing message box is up.
    struct ButtonState {
        std::string caption;
        bool enabled = true;
    };
    // The box handler runs while the import's closing message box is up. It snapshots the caption
    // and enabled state, stores the text and answers IDOK. The earlier handler is put back
    // afterwards.
    ButtonState importWith(frmAlways& f, const std::string& path) {
        answerFileDialog(path);
        ButtonState during;
        auto previous = desktop::setMessageBoxHandler([&](const desktop::MessageBoxRequest& r) {
            during = {f.cmdImport()->text().toStdString(), f.cmdImport()->isEnabled()};
            m_importBoxes.push_back(r.text);
            return desktop::IDOK;
        });
        f.cmdImportClick();
        desktop::setMessageBoxHandler(previous);
        return during;
    }

    int m_fileDialogs = 0;
    std::string m_lastFilter, m_lastTitle;
    std::vector<std::string> m_importBoxes;
};

} // namespace

TEST_F(FrmAlwaysTest, ListsNewestFirstWithTheCategoriesInUse) {
    addPhrase("在的亲", "VIP");
    addPhrase("包邮", "  ");
    addPhrase("已发货", "售后");
    addPhrase("七天无理由", "vip");
    addPhrase("稍等", " 售后 ");
    // Newest first, the categories are " 售后 ", "vip", "售后", "  " and "VIP". Trimming makes the
    // first and third equal, and the blank one is dropped, leaving 售后, vip, VIP.
    frmAlways f;
    EXPECT_EQ(f.windowTitle(), "常用语管理");
    EXPECT_EQ(listed(f, 0), (std::vector<std::string>{"1", "2", "3", "4", "5"}));
    EXPECT_EQ(listed(f, 1), (std::vector<std::string>{"稍等", "七天无理由", "已发货", "包邮", "在的亲"}));
    EXPECT_EQ(listed(f, 2), (std::vector<std::string>{"5", "4", "3", "2", "1"}));
    // Trimmed, exact (case counts), blanks-only left out, newest row's category first.
    EXPECT_EQ(categories(f), (std::vector<std::string>{"售后", "vip", "VIP"}));
    EXPECT_TRUE(f.FrameFenlei()->isHidden());
    f.label2Click();
    EXPECT_FALSE(f.FrameFenlei()->isHidden());
    // Row 2 of the picker is "VIP". Picking it fills TxtKey and hides the picker again.
    f.LstFenlei()->setCurrentRow(2);
    f.lstFenleiClick();
    EXPECT_EQ(f.TxtKey()->text(), "VIP");
    EXPECT_TRUE(f.FrameFenlei()->isHidden());
}

TEST_F(FrmAlwaysTest, AddStoresRebuildsThePhrasePageAndReportsToTheMakersServer) {
    fixture::HttpFixtureServer server;
    ASSERT_TRUE(server.start());
    {
        // The maker's address comes from qzn.ini in the program folder. The next test writes no
        // such file and only checks that adding still works.
        std::ofstream ini(m_dir + "/qzn.ini");
        ini << "[server]\r\nmaker=" << server.baseUrl() << "/\r\n";
    }
    engine::memory().settings.sellerAccount = "青禾小店";
    addPhrase("在的亲", "售前");
    frmAlways f;

    // With no text, the dialog asks for it and adds nothing, and no rebuild happens.
    f.cmdAddClick();
    EXPECT_EQ(lastBox(), "请先输入常用语内容");
    EXPECT_TRUE(m_host.rebuilds.empty());

    // Stored trimmed and without single quotes ("亲，包邮哦", category "活动"). The report below still
    // carries the quotes and trailing spaces.
    f.TxtAdd()->setText("亲，'包邮'哦 ");
    f.TxtKey()->setText("活动 ");
    f.cmdAddClick();
    EXPECT_EQ(lastBox(), "添加成功");
    EXPECT_TRUE(f.TxtAdd()->text().isEmpty());
    EXPECT_TRUE(f.TxtKey()->text().isEmpty());
    EXPECT_EQ(column("qzn_always", "ASW"), (std::vector<std::string>{"在的亲", "亲，包邮哦"}));
    EXPECT_EQ(column("qzn_always", "aType"), (std::vector<std::string>{"售前", "活动"}));
    EXPECT_EQ(listed(f, 1).front(), "亲，包邮哦");
    EXPECT_EQ(categories(f).front(), "活动");
    // Each successful change rebuilds the phrase page once with an empty type and key.
    EXPECT_EQ(m_host.rebuilds, (std::vector<std::pair<std::string, std::string>>{{"", ""}}));
    // The report carries the phrase and category as typed, GBK percent-encoded.
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.lastRequest().path, "/qzn/addAlways.asp");
    EXPECT_EQ(server.lastRequest().rawQuery, "ASW=%C7%D7%A3%AC%27%B0%FC%D3%CA%27%C5%B6%20&aType=%BB%EE%B6%AF%"
                                             "20&CURmyKfName=%C7%E0%BA%CC%D0%A1%B5%EA");
}

TEST_F(FrmAlwaysTest, WithoutTheMakersHostNoReportIsSent) {
    frmAlways f;
    f.TxtAdd()->setText("稍等");
    f.cmdAddClick();
    EXPECT_EQ(lastBox(), "添加成功");
    EXPECT_EQ(column("qzn_always", "ASW"), (std::vector<std::string>{"稍等"}));
}

TEST_F(FrmAlwaysTest, ChangeWritesPhraseAndCategoryTogetherAndNoticesStayOutOfTheBoxes) {
    addPhrase("在的亲", "售前");
    addPhrase("已发货", "售后");
    frmAlways f;
    // The list is newest first, so row 1 here is id 1, "在的亲".
    choose(f, 1);
    EXPECT_EQ(f.txtEdit()->text(), "在的亲");
    EXPECT_EQ(f.txtId()->text(), "1");
    EXPECT_EQ(f.TxtEditkey()->text(), "售前");
    f.txtEdit()->setText("在的，亲");
    f.TxtEditkey()->setText("问候");
    f.cmdEditClick();
    EXPECT_EQ(lastBox(), "修改成功");
    EXPECT_EQ(column("qzn_always", "ASW"), (std::vector<std::string>{"在的，亲", "已发货"}));
    EXPECT_EQ(column("qzn_always", "aType"), (std::vector<std::string>{"问候", "售后"}));
    EXPECT_TRUE(f.txtEdit()->text().isEmpty());
    EXPECT_TRUE(f.txtId()->text().isEmpty());
    EXPECT_EQ(m_host.rebuilds.size(), 1u);

    // After a save the id is cleared, so a second click has nothing chosen and changes nothing.
    f.cmdEditClick();
    EXPECT_EQ(lastBox(), "请先选择内容");
    EXPECT_TRUE(f.txtEdit()->text().isEmpty());
    EXPECT_EQ(column("qzn_always", "ASW"), (std::vector<std::string>{"在的，亲", "已发货"}));

    // The row goes meanwhile: said so, nothing added, the list refilled without it.
    choose(f, 0);
    ASSERT_TRUE(m_db->deleteRow("qzn_always", 2));
    f.txtEdit()->setText("到了");
    f.cmdEditClick();
    EXPECT_EQ(lastBox(), "这条常用语已经不存在了（可能已被删除），没有保存");
    EXPECT_EQ(column("qzn_always", "ASW"), (std::vector<std::string>{"在的，亲"}));
    EXPECT_EQ(listed(f, 1), (std::vector<std::string>{"在的，亲"}));
    // The refusal triggers no rebuild; the count is still the one from the earlier save.
    EXPECT_EQ(m_host.rebuilds.size(), 1u);
}

TEST_F(FrmAlwaysTest, RightButtonDeletesAfterTheQuestionWithTheStopIcon) {
    addPhrase("在的亲", "售前");
    addPhrase("已发货", "售后");
    addPhrase("稍等", "");
    frmAlways f;
    // Row 1 of the newest-first list is "已发货". The left button asks nothing.
    f.Lv1()->selectRow(1);
    f.lv1MouseUp(Qt::LeftButton);
    EXPECT_TRUE(boxes().empty());
    // The scripted IDYES answers the delete question. After it, the list renumbers its positions
    // to 1 and 2.
    m_desk.messageBoxes().script(desktop::IDYES);
    f.lv1MouseUp(Qt::RightButton);
    ASSERT_EQ(boxes().size(), 2u);
    EXPECT_EQ(boxes()[0].text, "是否需要删除这条内容:\r\n\r\n已发货");
    EXPECT_EQ(boxes()[0].title, "询问");
    EXPECT_EQ(boxes()[1].text, "删除成功");
    EXPECT_EQ(boxes()[1].icon(), desktop::MB_ICONSTOP);
    EXPECT_EQ(column("qzn_always", "ASW"), (std::vector<std::string>{"在的亲", "稍等"}));
    EXPECT_EQ(listed(f, 0), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(listed(f, 1), (std::vector<std::string>{"稍等", "在的亲"}));
    EXPECT_EQ(m_host.rebuilds.size(), 1u);
}

TEST_F(FrmAlwaysTest, RowsWithWideIdsAreChangedAndDeletedExactly) {
    // 4464 is what 70000 becomes when cut to 16 bits.
    ASSERT_TRUE(
        m_db->executeScript("insert into qzn_always(id, ASW, aType) values (1, '在的亲', '售前'), "
                            "(4464, '已发货', '售后'), (40000, '稍等', ''), (70000, '包邮', '售前');"));
    frmAlways f;
    EXPECT_EQ(listed(f, 2), (std::vector<std::string>{"70000", "40000", "4464", "1"}));
    // Row 1 is id 40000. Only that row changes, while ids 1 and 4464 keep their texts.
    choose(f, 1);
    EXPECT_EQ(f.txtId()->text(), "40000");
    f.txtEdit()->setText("稍等一下");
    f.TxtEditkey()->setText("售中");
    f.cmdEditClick();
    EXPECT_EQ(lastBox(), "修改成功");
    EXPECT_EQ(column("qzn_always", "ASW"),
              (std::vector<std::string>{"在的亲", "已发货", "稍等一下", "包邮"}));
    EXPECT_EQ(column("qzn_always", "aType"), (std::vector<std::string>{"售前", "售后", "售中", "售前"}));

    // Row 0 is id 70000. Only it is deleted, and the row with id 4464 remains.
    f.Lv1()->selectRow(0);
    m_desk.messageBoxes().script(desktop::IDYES);
    f.lv1MouseUp(Qt::RightButton);
    EXPECT_EQ(lastBox(), "删除成功");
    EXPECT_EQ(column("qzn_always", "ASW"), (std::vector<std::string>{"在的亲", "已发货", "稍等一下"}));
    EXPECT_EQ(listed(f, 2), (std::vector<std::string>{"40000", "4464", "1"}));
}

// Rows 1 to 6 are skipped even though column B is filled. Row 21 has a phrase but no mark, so
// reading stops there and row 22 is never reached.
TEST_F(FrmAlwaysTest, ImportReadsColumnDFromRowSevenUntilColumnBIsEmpty) {
    XlsWriter x = sheetWithPhrases(14); // rows 7 to 20
    for (unsigned r = 1; r <= 6; ++r) {
        x.text(r, 2, u"表头");
        x.text(r, 4, u"不导入");
    }
    x.text(22, 2, u"after the gap");
    x.text(22, 4, u"not read");
    x.text(21, 4, u"no mark");
    const std::string path = sheetFile(x);
    const auto before = std::filesystem::last_write_time(path);
    const auto size = std::filesystem::file_size(path);

    frmAlways f;
    f.TxtCols()->setText("3"); // asked for, but the phrases come from column 4
    // An empty category box stores each phrase under "默认".
    f.TxtKey2()->clear();
    const auto during = importWith(f, path);
    EXPECT_EQ(m_fileDialogs, 1);
    // The filter's description and pattern are separated by a NUL character.
    EXPECT_EQ(m_lastFilter, std::string("Excel文件(*.xls)") + '\0' + "*.xls");
    EXPECT_EQ(m_lastTitle, "打开文件");
    EXPECT_EQ(m_importBoxes, std::vector<std::string>{"数据导入成功"});
    // During the closing box, the button shows the busy caption and is disabled. Once the import
    // ends, its caption and state are restored.
    EXPECT_EQ(during.caption, "正在导入，请稍后....");
    EXPECT_FALSE(during.enabled);
    EXPECT_EQ(f.cmdImport()->text(), "从EXCEL导入常用语");
    EXPECT_TRUE(f.cmdImport()->isEnabled());

    const auto phrases = column("qzn_always", "ASW");
    ASSERT_EQ(phrases.size(), 14u);
    EXPECT_EQ(phrases.front(), "p7");
    EXPECT_EQ(phrases.back(), "p20");
    EXPECT_EQ(column("qzn_always", "aType"), std::vector<std::string>(14, "默认"));
    // The list is refilled newest first, so the last sheet row comes first.
    EXPECT_EQ(listed(f, 1).front(), "p20");
    EXPECT_EQ(m_host.rebuilds.size(), 1u);
    // The workbook is only read.
    EXPECT_EQ(std::filesystem::last_write_time(path), before);
    EXPECT_EQ(std::filesystem::file_size(path), size);
}

TEST_F(FrmAlwaysTest, ImportStopsAtRowTenThousand) {
    // 10004 marked rows (7 to 10010), but only rows 7 to 10000 are read, which gives 9994 phrases.
    XlsWriter x = sheetWithPhrases(10010 - 6); // rows 7 to 10010
    frmAlways f;
    importWith(f, sheetFile(x));
    const auto phrases = column("qzn_always", "ASW");
    ASSERT_EQ(phrases.size(), 9994u);
    EXPECT_EQ(phrases.back(), "p10000");
    EXPECT_EQ(f.Lv1()->rowCount(), 9994);
}

// Text cells are stored byte for byte: quotes, spaces and markup included. Numbers become "12" and
// "3.5", the date cell "2023-03-15", and a marked row without a phrase stores an empty phrase.
TEST_F(FrmAlwaysTest, ImportKeepsCellTextsAsTheSheetHoldsThem) {
    XlsWriter x;
    const struct {
        unsigned row;
        std::u16string text; // empty: a number or date below
    } texts[] = {{7, u" 'Tom's' "}, {8, u"<b>加粗</b>&amp;"}};
    for (const auto& t : texts) {
        x.text(t.row, 2, u"x");
        x.text(t.row, 4, t.text);
    }
    x.text(9, 2, u"x");
    x.number(9, 4, 12);
    x.text(10, 2, u"x");
    x.number(10, 4, 3.5);
    x.text(11, 2, u"x");
    x.date(11, 4, 45000);
    x.text(12, 2, u"x"); // no phrase: an empty one
    frmAlways f;
    f.TxtKey2()->setText("导入");
    importWith(f, sheetFile(x));
    EXPECT_EQ(column("qzn_always", "ASW"),
              (std::vector<std::string>{" 'Tom's' ", "<b>加粗</b>&amp;", "12", "3.5", "2023-03-15", ""}));
    EXPECT_EQ(column("qzn_always", "aType"), std::vector<std::string>(6, "导入"));
}

TEST_F(FrmAlwaysTest, ImportStoresFormulaResultsAndNamesTheRowsWithoutOne) {
    // Numeric and text formulas in the mark column B and the phrase column D.
    XlsWriter x;
    x.formulaNumber(7, 2, 1);
    x.formulaText(7, 4, u"亲，在的");
    x.formulaText(8, 2, u"售前");
    x.formulaNumber(8, 4, 3);
    x.text(9, 2, u"x");
    x.formulaError(9, 4, 0x07); // #DIV/0!
    x.formulaNumber(10, 2, 2);
    x.formulaText(10, 4, u"");   // a formula whose result is empty text
    x.formulaError(11, 2, 0x2A); // a mark whose formula fails still marks the row
    x.text(11, 4, u"包邮哦");
    x.formulaText(12, 2, u""); // empty, as the sheet shows it: the end
    x.text(12, 4, u"not read");
    frmAlways f;
    importWith(f, sheetFile(x));
    // Row 8's numeric result is stored as "3". Rows 9 and 10 give no readable result and are
    // skipped. Row 11 is still read because its failing mark formula counts as a mark, and row
    // 12's empty result ends the sheet.
    EXPECT_EQ(column("qzn_always", "ASW"), (std::vector<std::string>{"亲，在的", "3", "包邮哦"}));
    ASSERT_EQ(m_importBoxes.size(), 1u);
    EXPECT_EQ(m_importBoxes[0],
              "数据导入成功\r\n\r\n以下各行第4列的公式没有可读的结果（错误值或空），未导入：第 9、10 行");

    // Nothing to store at all: nothing is stored, and the rows are named.
    XlsWriter none;
    // 25 failing rows (7 to 31) give nothing to store. The message names the first 20 rows and
    // then the total.
    for (unsigned r = 7; r < 7 + 25; ++r) {
        none.text(r, 2, u"x");
        none.formulaError(r, 4, 0x2A);
    }
    m_importBoxes.clear();
    importWith(f, sheetFile(none, "errors.xls"));
    EXPECT_EQ(column("qzn_always", "ASW").size(), 3u);
    ASSERT_EQ(m_importBoxes.size(), 1u);
    EXPECT_EQ(m_importBoxes[0],
              "没有导入任何常用语：以下各行第4列的公式没有可读的结果（错误值或空），未导入："
              "第 7、8、9、10、11、12、13、14、15、16、17、18、19、20、21、22、23、24、25、26 "
              "行等，共 25 行");
}

// Each bad file gives exactly one box that is not the success text, and nothing is stored. The
// button is disabled during that box and restored afterwards. The truncated file's reason is
// empty, so for it only the failure itself is checked.
TEST_F(FrmAlwaysTest, ImportRefusalsSayWhyAndAddNothing) {
    XlsWriter locked = sheetWithPhrases(3);
    locked.passwordProtected(true);
    const std::string good = sheetWithPhrases(3).bytes();
    XlsWriter shortSheet;
    shortSheet.text(1, 2, u"a");
    shortSheet.text(6, 2, u"b");
    shortSheet.text(6, 4, u"c");
    struct Case {
        const char* name;
        std::string bytes;
        const char* reason;
    };
    const Case cases[] = {
        {"notes.xls", "这不是表格\r\n", "不是"},
        {"locked.xls", locked.bytes(), "密码"},
        {"cut.xls", good.substr(0, good.size() * 2 / 3), ""},
        {"short.xls", shortSheet.bytes(), "第7行"},
    };
    frmAlways f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = m_dir + "/" + c.name;
        std::ofstream(path, std::ios::binary) << c.bytes;
        m_importBoxes.clear();
        const auto during = importWith(f, path);
        ASSERT_EQ(m_importBoxes.size(), 1u);
        EXPECT_NE(m_importBoxes[0].find(c.reason), std::string::npos) << m_importBoxes[0];
        EXPECT_NE(m_importBoxes[0], "数据导入成功");
        EXPECT_FALSE(during.enabled);
        EXPECT_EQ(f.cmdImport()->text(), "从EXCEL导入常用语");
        EXPECT_TRUE(f.cmdImport()->isEnabled());
        EXPECT_TRUE(column("qzn_always", "ASW").empty());
    }
}

TEST_F(FrmAlwaysTest, ARowTheTableRefusesAddsNoneOfTheImport) {
    // The trigger aborts the third of the five rows (p7 to p11). The whole import is undone, its
    // error text reaches the box, and no rebuild follows.
    ASSERT_TRUE(m_db->executeScript("create trigger refuse before insert on qzn_always when new.ASW = 'p9' "
                                    "begin select raise(abort, 'row refused'); end;"));
    frmAlways f;
    importWith(f, sheetFile(sheetWithPhrases(5)));
    ASSERT_EQ(m_importBoxes.size(), 1u);
    EXPECT_NE(m_importBoxes[0].find("row refused"), std::string::npos) << m_importBoxes[0];
    EXPECT_TRUE(column("qzn_always", "ASW").empty());
    EXPECT_TRUE(m_host.rebuilds.empty());
}

TEST_F(FrmAlwaysTest, ImportAsksForTheColumnAndACancelledDialogImportsNothing) {
    const std::string path = sheetFile(sheetWithPhrases(2));
    frmAlways f;
    // An empty or non-numeric column gives a prompt before any file dialog. "1" is accepted,
    // though the phrases are still read from column D.
    for (const char* cols : {"", "abc"}) {
        f.TxtCols()->setText(cols);
        importWith(f, path);
        EXPECT_EQ(m_importBoxes.back(), "请告诉我常用语在你要导入的 Excel 表的第几列");
    }
    EXPECT_EQ(m_fileDialogs, 0);

    f.TxtCols()->setText("1");
    importWith(f, path);
    EXPECT_EQ(column("qzn_always", "ASW").size(), 2u);
    // A cancel after an earlier import does not import that file again.
    m_importBoxes.clear();
    // Cancelling shows a second dialog (2 in all) but produces no box and no new rows, and it
    // leaves the caption restored.
    importWith(f, "");
    EXPECT_EQ(m_fileDialogs, 2);
    EXPECT_TRUE(m_importBoxes.empty());
    EXPECT_EQ(column("qzn_always", "ASW").size(), 2u);
    EXPECT_EQ(f.cmdImport()->text(), "从EXCEL导入常用语");
}
