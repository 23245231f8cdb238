/*
 * Tests adding knowledge entries and their related helpers. addKnowledgeEntry stores the cleaned
 * keyword, question and answer in qzn_qst with passed set to 1. It refuses a keyword equal to a
 * stored one under ASCII case folding, and it reports database failures in Chinese through
 * describeDbError. The file also checks the upload URL built from the server setting in qzn.ini.
 */
#include "kefujiqiren/engine/KnowledgeEntry.h"
#include "kefujiqiren/engine/KnowledgeMatch.h"
#include "kefujiqiren/engine/ModVarkf.h"
#include "kefujiqiren/engine/Moddbcon.h"
#include "platform/db/Database.h"
#include "platform/paths/Paths.h"
#include "shared/Modini.h"
#include "tests/support/AnswerDatabase.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace qzn::engine;

namespace {

class KnowledgeEntryTest : public AnswerDatabaseTest {
protected:
    std::int64_t rows() { return *m_db->rowCount("qzn_qst"); }
    qzn::db::Recordset all() {
        return *m_db->query("select keywords, Question, Answer, passed from qzn_qst order by id");
    }
};

} // namespace

// What is stored is what safeText gives, blanks-only boxes included, and always approved.
TEST_F(KnowledgeEntryTest, StoresTheCleanedTextsApproved) {
    // Each case adds a row; the text is cleaned by safeText, with inner line breaks and blanks
    // kept.
    struct Case {
        std::string keyword, question, answer;
        std::string storedKeyword, storedQuestion, storedAnswer;
    } cases[] = {
        {"包邮", "包邮吗", "全国包邮", "包邮", "包邮吗", "全国包邮"},
        {"  it's  ", " 'can' I ", "yes'", "its", "can I", "yes"},
        {"   ", "  ", " ", "", "", ""},
        {"发货 快递", "什么时候\r\n发货？", "当天", "发货 快递", "什么时候\r\n发货？", "当天"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keyword);
        AddEntryOutcome out = addKnowledgeEntry(c.keyword, c.question, c.answer);
        ASSERT_EQ(out.result, AddEntryResult::Added) << out.error;
        EXPECT_EQ(out.keyword, c.storedKeyword);
        // The row just added is the one with the largest id, since each case appends.
        auto rs = *m_db->query("select keywords, Question, Answer, passed from qzn_qst where id = (select "
                               "max(id) from qzn_qst)");
        ASSERT_EQ(rs.recordCount(), 1);
        EXPECT_EQ(rs.field("keywords").toText(), c.storedKeyword);
        EXPECT_EQ(rs.field("Question").toText(), c.storedQuestion);
        EXPECT_EQ(rs.field("Answer").toText(), c.storedAnswer);
        EXPECT_EQ(rs.field("passed").toInteger(), 1);
    }
}

// Keywords compare as matching compares them: ASCII letters without case, all else exactly,
// after the same cleaning.
TEST_F(KnowledgeEntryTest, ADuplicateKeywordIsRefusedAsMatchingWouldSeeIt) {
    // After cleaning, " 'baoyou' 包邮 " becomes "baoyou 包邮", which folds to the stored keyword and
    // is refused. Doubled inner spaces and the full-width letter are not folded, so they count as
    // new. "b%" and "b_" are stored, not read as patterns that match the earlier keyword.
    ASSERT_EQ(addKnowledgeEntry("Baoyou 包邮", "q", "a").result, AddEntryResult::Added);
    struct Case {
        std::string keyword;
        AddEntryResult result;
    } cases[] = {
        {"Baoyou 包邮", AddEntryResult::Duplicate},
        {"BAOYOU 包邮", AddEntryResult::Duplicate},
        {" 'baoyou' 包邮 ", AddEntryResult::Duplicate},
        {"Baoyou  包邮", AddEntryResult::Added},
        {"Baoyou", AddEntryResult::Added},
        {"Ｂaoyou 包邮", AddEntryResult::Added},
        {"b%", AddEntryResult::Added},
        {"b_", AddEntryResult::Added},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keyword);
        const auto before = rows();
        AddEntryOutcome out = addKnowledgeEntry(c.keyword, "q2", "a2");
        EXPECT_EQ(out.result, c.result);
        // A refused keyword leaves the row count unchanged.
        EXPECT_EQ(rows(), before + (c.result == AddEntryResult::Added ? 1 : 0));
    }
}

// A new entry takes part in matching at once, also when only approved entries are matched.
TEST_F(KnowledgeEntryTest, ANewEntryIsMatchedAtOnceUnderApprovedOnly) {
    // With approvedOnly at 1 only approved entries match, and the new entry is stored with passed
    // 1. Dropping the index makes findAnswer read the table afresh, so the new row takes part at
    // once.
    memory().settings.approvedOnly = 1;
    ASSERT_EQ(addKnowledgeEntry("发票", "有发票吗", "可以开发票").result, AddEntryResult::Added);
    dropKnowledgeIndex();
    std::int16_t found = 0;
    EXPECT_EQ(findAnswer("发票", found), "可以开发票");
    EXPECT_EQ(found, -1);
}

TEST_F(KnowledgeEntryTest, AMissingDatabaseStoresNothingAndSaysWhyInChinese) {
    buildConnString(m_dir + "/missing.dll");
    AddEntryOutcome out = addKnowledgeEntry("包邮", "q", "a");
    EXPECT_EQ(out.result, AddEntryResult::Failed);
    // The cause is the missing-file description with the path appended, and nothing is created at
    // that path.
    EXPECT_EQ(out.error, "找不到数据库文件：" + m_dir + "/missing.dll");
    EXPECT_FALSE(std::filesystem::exists(m_dir + "/missing.dll"));
}

TEST(KeyWordsUploadUrl, EveryValueGbkEncodedInTheFixedOrderAndNothingWithoutAServer) {
    // The program folder points at an empty temporary folder, so no server entry is found and the
    // URL is empty.
    const TempFolder temp(TempFolder::Use::Plain, "qzn-url");
    const std::string& dir = temp.path;
    qzn::paths::setProgramFolder(dir);
    EXPECT_EQ(keyWordsUploadUrl("包邮", "q", "a", "seller"), "");
    ASSERT_TRUE(qzn::shared::writeIni("server", "maker", "http://maker.example:8080/", dir + "/qzn.ini"));
    // The server text is joined with "qzn/addKeyWords.asp". ASCII letters stay as they are, and
    // other bytes are percent-encoded, digits included, so "100%" becomes %31%30%30%25, and "_"
    // becomes %5F.
    EXPECT_EQ(keyWordsUploadUrl("包邮 b", "a&b=c?", "100%", "tb_店"),
              "http://maker.example:8080/qzn/addKeyWords.asp?keyWords=%B0%FC%D3%CA%20b"
              "&Question=a%26b%3Dc%3F&Answer=%31%30%30%25&CURmyKfName=tb%5F%B5%EA");
    // Resetting the program folder keeps later tests from reading the temporary folder.
    qzn::paths::setProgramFolder({});
}

// Known messages are mapped with their path, table or column carried over. Text already in Chinese
// passes unchanged, and anything unknown gets a general prefix.
TEST(DescribeDbError, TheLayersDescriptionsInChinese) {
    struct Case {
        std::string raw, chinese;
    } cases[] = {
        {"the database file does not exist: /a/answer.dll", "找不到数据库文件：/a/answer.dll"},
        {"cannot open database /a/x.dll: file is not a database",
         "无法打开数据库文件 /a/x.dll：这个文件不是知识库数据库"},
        {"file is not a database", "这个文件不是知识库数据库"},
        {"no such table: qzn_rnd", "数据库中找不到表：qzn_rnd"},
        {"no such column: ASW", "找不到列：ASW"},
        {"no such column in qzn_rnd: ASW", "表 qzn_rnd 中找不到列：ASW"},
        {"table qzn_qst has no column named passed", "表 qzn_qst 中找不到列：passed"},
        {"attempt to write a readonly database", "数据库文件是只读的，不能写入"},
        {"database is locked", "数据库正被其他程序使用，暂时不能写入"},
        {"database disk image is malformed", "数据库文件已损坏"},
        {"no row with id 7 in qzn_qst", "表 qzn_qst 中没有编号为 7 的记录，它可能已被删除"},
        {"not a 16-bit integer: abc", "“abc”不是 -32768 到 32767 之间的整数"},
        {"找不到列：结束语", "找不到列：结束语"},
        {"something new", "数据库出错：something new"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(describeDbError(c.raw), c.chinese) << c.raw;
}
