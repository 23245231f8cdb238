/*
 * Checks the lookup that turns a customer message into a stored answer, running findAnswer and
 * findAnswerByQueries over the same cases and requiring the same reply, found flag and loop waits
 * from each. Every case refills qzn_qst through fill, sets memory().settings.approvedOnly and
 * zeroes the CountingLoop counters before calling a finder. A plain model of the rules, reference
 * with likeContains, is checked against both finders on randomly generated knowledge bases. Other
 * tests cover the search key, how a miss affects memory().random, a missing database file, and
 * rows or files changed during or between searches.
 */
#include "kefujiqiren/engine/KnowledgeMatch.h"
#include "kefujiqiren/engine/ModVarkf.h"
#include "kefujiqiren/engine/Moddbcon.h"
#include "platform/db/Database.h"
#include "platform/loop/Loop.h"
#include "platform/text/Chars.h"
#include "tests/support/AnswerDatabase.h"
#include "tests/support/CountingLoop.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <random>

namespace fs = std::filesystem;
using namespace qzn::engine;
using qzn::db::Database;
using qzn::db::Value;

namespace {

// One qzn_qst row; an empty optional is written as SQL Null, so cases can tell a Null column from
// an empty string.
struct Row {
    std::optional<std::string> keywords, question, answer;
    std::optional<int> passed;
};

using Finder = std::string (*)(std::string_view, std::int16_t&);

class KnowledgeMatchTest : public AnswerDatabaseTest {
protected:
    // The knowledge index is dropped before connecting and again at teardown, so one test's index
    // never serves the next.
    void beforeConnect() override { dropKnowledgeIndex(); }
    void TearDown() override {
        dropKnowledgeIndex();
        AnswerDatabaseTest::TearDown();
    }
    static Value opt(const std::optional<std::string>& s) { return s ? Value(*s) : Value(); }
    // Replaces the whole table, adding rows in vector order, which the reference model takes as id
    // order. A failing ASSERT_TRUE returns from fill early and leaves the transaction uncommitted.
    void fill(const std::vector<Row>& rows) {
        qzn::db::Transaction tx(*m_db);
        ASSERT_TRUE(m_db->execute("DELETE FROM qzn_qst"));
        for (const Row& r : rows)
            ASSERT_TRUE(m_db->addRow("qzn_qst", {{"keywords", opt(r.keywords)},
                                                 {"Question", opt(r.question)},
                                                 {"Answer", opt(r.answer)},
                                                 {"passed", r.passed ? Value(*r.passed) : Value()}}));
        ASSERT_TRUE(tx.commit());
    }

    // Each unsuccessful question costs one 100 ms wait, so waits and waitedMs together show how
    // many questions were asked.
    CountingLoop m_loop;
    qzn::loop::ScopedLoop m_scope{m_loop};
};

// A named empty optional, so Null columns read plainly in the case table.
const std::optional<std::string> kNull;

struct Case {
    const char* name;
    std::vector<Row> rows;
    std::string message;
    bool approvedOnly;
    std::string answer;
    // -1 when a stored answer comes back, 0 for either fallback reply.
    std::int16_t found;
    int waits; // unsuccessful questions before the answer
};

// Takes the character as a string because one Chinese character spans several bytes.
std::string repeatChar(const std::string& ch, int n) {
    std::string s;
    for (int i = 0; i < n; ++i)
        s += ch;
    return s;
}

// 15 + 5 + 10 characters: the middle five are cut from the key.
const std::string kHead = "请问这件衣服的尺码是标准的吗我";
const std::string kMiddle = "中间五个字";
const std::string kTail = "想要买一件穿着合身的";

// Waits follow the question order in reference. For 请问包邮, the third question is the first to hold
// the suffix 包邮, so there are two waits. A miss costs two questions per key character: 4 for 你好
// and 50 for a 25-character key.
std::vector<Case> cases() {
    return {
        {"equal to a question", {{"发货", "什么时候发货？", "A1", 1}}, "什么时候发货？", false, "A1", -1, 0},
        {"tail match", {{"xyz", "包邮", "B", 1}}, "请问包邮", false, "B", -1, 2},
        {"last character only", {{"", "邮", "C", 1}}, "请问包邮", false, "C", -1, 3},
        {"first character in pass 2", {{"你", "", "D", 1}}, "你们好吗", false, "D", -1, 4},
        {"second character in pass 2", {{"x们x", "", "E", 1}}, "你们好吗", false, "E", -1, 5},
        {"approved only skips held back and Null",
         {{"包邮", "", "held", 0}, {"包邮", "", "null", std::nullopt}, {"包邮", "", "ok", 1}},
         "包邮",
         true,
         "ok",
         -1,
         0},
        {"all entries otherwise",
         {{"包邮", "", "held", 0}, {"包邮", "", "ok", 1}},
         "包邮",
         false,
         "held",
         -1,
         0},
        {"approved only wraps the whole condition",
         {{"包邮", "包邮", "held", 0}},
         "包邮",
         true,
         "不是???吧",
         0,
         4},
        {"apostrophes and blanks", {{"包邮", "", "P", 1}}, "  包'邮  ", false, "P", -1, 0},
        {"percent is literal", {{"abc", "", "other", 1}, {"100%", "", "pct", 1}}, "%", false, "pct", -1, 0},
        {"underscore is literal",
         {{"ab", "", "wild", 1}, {"a_b", "", "under", 1}},
         "_",
         false,
         "under",
         -1,
         0},
        {"bracket is literal",
         {{"a", "", "plain", 1}, {"[a]", "", "bracket", 1}},
         "[a]",
         false,
         "bracket",
         -1,
         0},
        {"backslash is literal",
         {{"ab", "", "plain", 1}, {"a\\b", "", "slash", 1}},
         "a\\b",
         false,
         "slash",
         -1,
         0},
        {"only blanks and apostrophes", {{" ", "'", "X", 1}}, " ' '  ", false, "不是吧？", 0, 0},
        {"empty message", {{"", "", "X", 1}}, "", false, "不是吧？", 0, 0},
        {"long message shortened to its key",
         {{"", kHead + kTail, "K", 1}},
         kHead + kMiddle + kTail,
         false,
         "K",
         -1,
         0},
        {"cut characters are never asked",
         {{"", "中间五个字", "M", 1}},
         kHead + kMiddle + kTail,
         false,
         "不是???吧",
         0,
         50},
        {"Null keywords still search Question", {{kNull, "包邮", "Q", 1}}, "包邮", false, "Q", -1, 0},
        {"Null columns contain nothing", {{kNull, kNull, "N", 1}}, "包邮", false, "不是???吧", 0, 4},
        {"ties go to the lowest id",
         {{"包邮", "", "first", 1}, {"包邮", "", "second", 1}},
         "包邮",
         false,
         "first",
         -1,
         0},
        {"the first question wins over a lower id",
         {{"邮", "", "short", 1}, {"包邮", "", "long", 1}},
         "包邮",
         false,
         "long",
         -1,
         0},
        {"Null answer", {{"包邮", "", kNull, 1}, {"包邮", "", "later", 1}}, "包邮", false, "不是吧？", 0, 0},
        {"empty answer", {{"包邮", "", "", 1}}, "包邮", false, "", -1, 0},
        {"ASCII letters ignore case", {{"ABC", "", "abc", 1}}, "xabc", false, "abc", -1, 1},
        {"other letters keep case", {{"Ａ", "", "fw", 1}}, "ａ", false, "不是???吧", 0, 2},
        {"nothing matches", {{"发货", "几天到", "X", 1}}, "你好", false, "不是???吧", 0, 4},
        {"thirty of one character", {{"哈", "", "H", 1}}, repeatChar("哈", 30), false, "H", -1, 24},
    };
}

} // namespace

// found starts at 0, so a hit must set it to -1. The counters are cleared for every case because
// one fixture serves both finders and all cases.
TEST_F(KnowledgeMatchTest, CasesByIndexAndByQueries) {
    for (Finder finder : {&findAnswer, &findAnswerByQueries}) {
        for (const Case& c : cases()) {
            SCOPED_TRACE(std::string(c.name) + (finder == &findAnswer ? " (index)" : " (queries)"));
            fill(c.rows);
            memory().settings.approvedOnly = c.approvedOnly ? 1 : 0;
            m_loop.waits = 0;
            m_loop.waitedMs = 0;
            std::int16_t found = 0;
            EXPECT_EQ(finder(c.message, found), c.answer);
            EXPECT_EQ(found, c.found);
            EXPECT_EQ(m_loop.waits, c.waits);
            EXPECT_EQ(m_loop.waitedMs, c.waits * 100);
        }
    }
}

// A 30-character message keeps its first 15 and last 10 characters. Exactly 25 is left whole.
// Apostrophes are removed and outer blanks trimmed, while the inner blank stays.
TEST_F(KnowledgeMatchTest, KeyIsFirstFifteenAndLastTenCharacters) {
    EXPECT_EQ(searchKey(kHead + kMiddle + kTail), kHead + kTail);
    EXPECT_EQ(searchKey("  it's 25个字符以内的  "), "its 25个字符以内的");
    std::string exactly25 = kHead + kTail;
    EXPECT_EQ(searchKey(exactly25), exactly25);
}

// A hit leaves memory().random as it was; a miss changes it.
TEST_F(KnowledgeMatchTest, MissReseedsTheGeneratorAndAHitDoesNot) {
    fill({{"包邮", "", "P", 1}});
    std::int16_t found = 0;
    auto before = memory().random;
    findAnswer("包邮", found);
    EXPECT_EQ(memory().random, before);
    findAnswer("你好", found);
    EXPECT_NE(memory().random, before);
}

// found starts at -1 so the test sees it written as 0. The lookup must not create the missing
// file.
TEST_F(KnowledgeMatchTest, MissingDatabaseGivesTheErrorReply) {
    for (Finder finder : {&findAnswer, &findAnswerByQueries}) {
        buildConnString(m_dir + "/gone.dll");
        std::int16_t found = -1;
        EXPECT_EQ(finder("包邮", found), "不是吧？");
        EXPECT_EQ(found, 0);
        EXPECT_FALSE(fs::exists(m_dir + "/gone.dll"));
    }
}

TEST_F(KnowledgeMatchTest, ChangesMadeDuringAPauseAreSeenByTheNextQuestion) {
    for (Finder finder : {&findAnswer, &findAnswerByQueries}) {
        fill({{"zzz", "", "old", 1}});
        std::int16_t found = 0;
        // This first miss runs against the old contents only.
        EXPECT_EQ(finder("包邮", found), "不是???吧");
        // Another handler adds an entry while the search pauses after its first question.
        m_loop.onWait = [this] {
            // Cleared first, so the hook runs on the first wait only. The row it adds holds 邮,
            // which the second question for 包邮 contains, so the hit shows the table is read again
            // after the pause.
            m_loop.onWait = nullptr;
            auto other = Database::open(m_file);
            ASSERT_TRUE(other);
            ASSERT_TRUE(other->addRow("qzn_qst", {{"keywords", "邮"}, {"Answer", "new"}, {"passed", 1}}));
        };
        EXPECT_EQ(finder("包邮", found), "new");
        EXPECT_EQ(found, -1);
        // And one removed between searches is gone.
        ASSERT_TRUE(m_db->execute("DELETE FROM qzn_qst WHERE Answer = 'new'"));
        EXPECT_EQ(finder("包邮", found), "不是???吧");
    }
}

TEST_F(KnowledgeMatchTest, AnotherFileRenamedOverTheKnowledgeFileIsReadByTheNextSearch) {
    fill({{"包邮", "", "old", 1}});
    std::int16_t found = 0;
    EXPECT_EQ(findAnswer("包邮", found), "old");
    // A fresh database of its own, moved over the path: nothing in the old file changed.
    const std::string other = m_dir + "/other.dll";
    {
        // The block closes the new database before it is renamed over the knowledge file.
        auto db = Database::create(other);
        ASSERT_TRUE(db);
        // Empties the new file's table so its single entry is the only possible hit.
        ASSERT_TRUE(db->execute("DELETE FROM qzn_qst"));
        ASSERT_TRUE(db->addRow("qzn_qst", {{"keywords", "包邮"}, {"Answer", "new"}, {"passed", 1}}));
    }
    fs::rename(other, m_file);
    EXPECT_EQ(findAnswer("包邮", found), "new");
    EXPECT_EQ(found, -1);
}

namespace {

// The matching as its rules say it, over the rows in id order.
bool likeContains(const std::optional<std::string>& column, const std::u32string& needle) {
    // A Null column contains no needle, not even an empty one.
    if (!column)
        return false;
    // Only ASCII A to Z are folded, so fullwidth letters keep their case, as the case table
    // expects.
    auto fold = [](std::u32string s) {
        for (auto& c : s)
            if (c >= U'A' && c <= U'Z')
                c += 32;
        return s;
    };
    return fold(qzn::text::toU32(*column)).find(fold(needle)) != std::u32string::npos;
}

struct Expected {
    std::string answer;
    std::int16_t found;
    int questions;
};

// Gives the reply, found flag and number of waits. An empty cleaned message gives the error reply
// with no questions. Each question's needles must be contained in keywords or Question of some
// row, and the first matching row in order wins.
Expected reference(const std::vector<Row>& rows, const std::string& message, bool approvedOnly) {
    std::u32string key = qzn::text::toU32(safeText(message));
    if (key.empty())
        return {"不是吧？", 0, 0};
    // Keys over 25 characters keep the first 15 and last 10, e.g. 30 characters become 25.
    if (key.size() > 25)
        key = key.substr(0, 15) + key.substr(key.size() - 10);
    const std::size_t n = key.size();
    int asked = 0;
    for (int pass = 1; pass <= 2; ++pass) {
        // In pass 1, question i asks the suffixes starting at positions 1 to i. In pass 2,
        // question i asks all n suffixes plus each single character at positions 1 to i. For 你们好吗,
        // 你 first matches at pass 2, question 1, the fifth question.
        for (std::size_t i = 1; i <= n; ++i) {
            std::vector<std::u32string> needles;
            for (std::size_t t = 1; t <= (pass == 1 ? i : n); ++t)
                needles.push_back(key.substr(t - 1));
            if (pass == 2)
                for (std::size_t c = 1; c <= i; ++c)
                    needles.push_back(key.substr(c - 1, 1));
            ++asked;
            for (const Row& r : rows) {
                // Rows with passed 0 or Null are skipped outright, so neither keywords nor
                // Question can match them.
                if (approvedOnly && r.passed != 1)
                    continue;
                bool hit = false;
                for (const auto& needle : needles)
                    hit = hit || likeContains(r.keywords, needle) || likeContains(r.question, needle);
                if (hit)
                    return r.answer ? Expected{*r.answer, -1, asked - 1} : Expected{"不是吧？", 0, asked - 1};
            }
        }
    }
    // A miss waits after every question, all 2n of them.
    return {"不是???吧", 0, asked};
}

} // namespace

TEST_F(KnowledgeMatchTest, AgreesWithTheRulesOnGeneratedKnowledgeBases) {
    // Mixes Chinese characters, an ASCII case pair, LIKE wildcard characters, a blank and an
    // apostrophe, so folding, escaping and cleaning all get exercised.
    const std::vector<std::string> alphabet = {"包", "邮", "发", "货", "a", "B",
                                               "b",  "%",  "_",  " ",  "'", "吗"};
    // A fixed seed keeps every generated knowledge base reproducible.
    std::mt19937 gen(20240101);
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(gen); };
    auto text = [&](int maxLen) {
        std::string s;
        int len = pick(maxLen + 1);
        for (int i = 0; i < len; ++i)
            s += alphabet[static_cast<std::size_t>(pick(static_cast<int>(alphabet.size())))];
        return s;
    };
    auto maybe = [&](int maxLen) -> std::optional<std::string> {
        return pick(6) == 0 ? std::nullopt : std::optional(text(maxLen));
    };
    for (int kb = 0; kb < 150; ++kb) {
        // Up to seven rows; about one answer in ten is Null, and passed is 0, 1 or Null with equal
        // chance.
        std::vector<Row> rows(static_cast<std::size_t>(pick(8)));
        for (Row& r : rows) {
            r.keywords = maybe(4);
            r.question = maybe(6);
            r.answer = pick(10) == 0 ? std::nullopt : std::optional("答" + std::to_string(pick(1000)));
            int p = pick(3);
            r.passed = p == 2 ? std::nullopt : std::optional(p);
        }
        fill(rows);
        for (int m = 0; m < 20; ++m) {
            // About one message in ten runs up to 34 characters, so the 25-character cut is
            // exercised.
            std::string message = pick(10) == 0 ? text(34) : text(6);
            bool approvedOnly = pick(2) == 0;
            memory().settings.approvedOnly = approvedOnly ? 1 : 0;
            Expected want = reference(rows, message, approvedOnly);
            for (Finder finder : {&findAnswer, &findAnswerByQueries}) {
                m_loop.waits = 0;
                std::int16_t found = 0;
                std::string got = finder(message, found);
                ASSERT_EQ(got, want.answer) << "message [" << message << "] kb " << kb;
                ASSERT_EQ(found, want.found) << "message [" << message << "] kb " << kb;
                // Only the number of waits is compared here; waitedMs is neither reset nor
                // checked.
                ASSERT_EQ(m_loop.waits, want.questions) << "message [" << message << "] kb " << kb;
            }
        }
    }
}
