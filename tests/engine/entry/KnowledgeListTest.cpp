/*
 * Tests listKnowledge, which searches the keywords, question and answer of qzn_qst for a key. It
 * filters rows by passed and returns them in id order, together with an ok flag and an error text.
 * The file also tests nullEmptyToNumeric, which turns a stored passed value into a number.
 */
#include "kefujiqiren/engine/KnowledgeList.h"
#include "kefujiqiren/engine/Moddbcon.h"
#include "platform/db/Database.h"
#include "tests/support/AnswerDatabase.h"

#include <gtest/gtest.h>

using namespace qzn::engine;
using qzn::db::Value;

namespace {

class KnowledgeListTest : public AnswerDatabaseTest {
protected:
    // A nonzero id is inserted as given; otherwise the table assigns the id. Values let a test
    // store null or text in any column, passed included.
    void add(Value keywords, Value question, Value answer, Value passed, std::int64_t id = 0) {
        auto done =
            id ? m_db->execute(
                     "insert into qzn_qst(id, keywords, Question, Answer, passed) values(?,?,?,?,?)",
                     {Value(id), keywords, question, answer, passed})
               : m_db->execute("insert into qzn_qst(keywords, Question, Answer, passed) values(?,?,?,?)",
                               {keywords, question, answer, passed});
        ASSERT_TRUE(done.ok()) << done.error();
    }
    // Collects the keywords of a listing, expecting it to succeed.
    std::vector<std::string> keywords(std::string_view key, PassedFilter filter) {
        KnowledgeListing l = listKnowledge(key, filter);
        EXPECT_TRUE(l.ok) << l.error;
        std::vector<std::string> out;
        for (const auto& r : l.rows)
            out.push_back(r.keywords);
        return out;
    }
};

} // namespace

// Null and empty text give 0, and numbers or number text with blanks convert. 40000 gives nullopt,
// as it does not fit 16 bits, and so does text that is no number.
TEST(NullEmptyToNumeric, EmptyIsZeroNumbersConvertOthersFail) {
    EXPECT_EQ(nullEmptyToNumeric(Value()), 0);
    EXPECT_EQ(nullEmptyToNumeric(Value("")), 0);
    EXPECT_EQ(nullEmptyToNumeric(Value(1)), 1);
    EXPECT_EQ(nullEmptyToNumeric(Value(" 1 ")), 1);
    EXPECT_EQ(nullEmptyToNumeric(Value(std::int64_t{40000})), std::nullopt);
    EXPECT_EQ(nullEmptyToNumeric(Value("yes")), std::nullopt);
}

// Search over the three texts with the seller's pattern characters as patterns, apostrophes
// dropped, the filters (a Null passed is held back), and the id order.
TEST_F(KnowledgeListTest, SearchAndFiltersPickTheRowsInIdOrder) {
    add("包邮", "包邮吗", "全国包邮", 1);
    add("发票", "有发票吗", "可以开", 0);
    add("退货", "能退吗", "七天无理由", Value());
    add("Size", "what's the size", "M", 1);
    // A null keyword lists as "". A passed of empty text counts as 0, so this row is held back.
    add(Value(), Value(), "只有答案 100%", Value(""));
    // Approved lists only passed 1; HeldBack lists 0, null and empty. "SIZE" finds "Size" without
    // regard to case. "_" matches the apostrophe in "what's", and "%" matches any run of
    // characters, so "100%" still finds its own text.
    struct Case {
        std::string key;
        PassedFilter filter;
        std::vector<std::string> keywords;
    } cases[] = {
        {"", PassedFilter::All, {"包邮", "发票", "退货", "Size", ""}},
        {"", PassedFilter::Approved, {"包邮", "Size"}},
        {"", PassedFilter::HeldBack, {"发票", "退货", ""}},
        {"包邮", PassedFilter::All, {"包邮"}},
        {"吗", PassedFilter::All, {"包邮", "发票", "退货"}},
        {"吗", PassedFilter::HeldBack, {"发票", "退货"}},
        {"七天", PassedFilter::All, {"退货"}},
        {"SIZE", PassedFilter::All, {"Size"}},
        {"what's", PassedFilter::All, {}},       // the apostrophe goes: "whats" is searched
        {"what_s", PassedFilter::All, {"Size"}}, // "_" stands for any one character
        {"发%吗", PassedFilter::All, {"发票"}},
        {"100%", PassedFilter::All, {""}},
        {"没有", PassedFilter::All, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key + "/" + std::to_string(static_cast<int>(c.filter)));
        EXPECT_EQ(keywords(c.key, c.filter), c.keywords);
    }
}

// Ids beyond 16 bits list like any other; a passed value that is no number ends the listing
// with a cause, keeping the rows before it.
TEST_F(KnowledgeListTest, WideIdsListAndABadPassedValueStopsTheListing) {
    // Ids 40000 and 70000 do not fit 16 bits and are still listed with their full value.
    add("a", "q", "x", 1);
    add("b", "q", "x", 1, 40000);
    add("c", "q", "x", 1, 70000);
    KnowledgeListing l = listKnowledge("", PassedFilter::All);
    ASSERT_TRUE(l.ok);
    ASSERT_EQ(l.rows.size(), 3u);
    EXPECT_EQ(l.rows[1].id, 40000);
    EXPECT_EQ(l.rows[2].id, 70000);

    // Row "d" has a passed of "abc", so the listing stops there. The first three rows are kept,
    // "e" after it is not listed, and the error names the bad value.
    add("d", "q", "x", "abc");
    add("e", "q", "x", 1);
    l = listKnowledge("", PassedFilter::All);
    EXPECT_FALSE(l.ok);
    EXPECT_EQ(l.rows.size(), 3u);
    EXPECT_NE(l.error.find("abc"), std::string::npos);
}

TEST_F(KnowledgeListTest, AMissingDatabaseFailsWithAChineseCause) {
    // The error is the Chinese missing-file description followed by the path.
    buildConnString(m_dir + "/none.dll");
    KnowledgeListing l = listKnowledge("", PassedFilter::All);
    EXPECT_FALSE(l.ok);
    EXPECT_EQ(l.error, "找不到数据库文件：" + m_dir + "/none.dll");
}
