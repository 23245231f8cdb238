#include "kefujiqiren/engine/KnowledgeIndex.h"
#include "kefujiqiren/engine/KnowledgeMatch.h"
#include "platform/db/Database.h"
#include "tests/support/AnswerDatabase.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

using namespace qzn::engine;
using qzn::db::Database;
using qzn::db::Value;
using Sync = KnowledgeIndex::SyncKind;

namespace {

const std::vector<std::string> kAlphabet = {"包", "邮", "发", "货", "a", "B", "b", "%", "吗"};

// Every question of the matching for a few messages, as (id, answer) lists: two indexes that
// agree here answer every search alike.
std::string answers(KnowledgeIndex& index, const std::vector<std::string>& messages) {
    std::ostringstream out;
    out << index.size() << '\n';
    for (const std::string& message : messages) {
        std::vector<std::string> key = searchKeyChars(message);
        for (auto& c : key)
            c = foldAscii(c);
        const int n = static_cast<int>(key.size());
        for (bool approvedOnly : {false, true})
            for (int pass = 1; pass <= 2; ++pass)
                for (int i = 1; i <= n; ++i) {
                    out << message << ' ' << approvedOnly << pass << i << ':';
                    for (int pos : index.matches(key, pass, i, approvedOnly, 4)) {
                        const auto& e = index.entry(pos);
                        out << ' ' << e.id << '=' << (e.answer ? *e.answer : "<null>");
                    }
                    out << '\n';
                }
    }
    return out.str();
}

class KnowledgeIndexTest : public AnswerDatabaseTest {
protected:
    void SetUp() override {
        AnswerDatabaseTest::SetUp();
        auto other = Database::open(m_file);
        ASSERT_TRUE(other);
        m_other.emplace(std::move(*other));
        // Its many small commits need not reach the disk.
        ASSERT_TRUE(m_other->query("PRAGMA synchronous = OFF"));
    }
    void TearDown() override {
        m_other.reset();
        AnswerDatabaseTest::TearDown();
    }

    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_gen); }
    std::string text(int maxLen) {
        std::string s;
        for (int i = pick(maxLen + 1); i > 0; --i)
            s += kAlphabet[static_cast<std::size_t>(pick(static_cast<int>(kAlphabet.size())))];
        return s;
    }
    Value maybeText(int maxLen) { return pick(6) == 0 ? Value() : Value(text(maxLen)); }
    // passed as the editors and other programs may leave it: only the number 1 approves.
    Value passed() {
        switch (pick(5)) {
        case 0:
            return Value();
        case 1:
            return Value(0);
        case 2:
            return Value("x");
        default:
            return Value(1);
        }
    }
    std::vector<std::int64_t> ids() {
        std::vector<std::int64_t> out;
        auto rs = m_other->query("SELECT id FROM qzn_qst ORDER BY id");
        for (const auto& row : rs->rows())
            out.push_back(row[0].toInteger());
        return out;
    }
    std::int64_t anyId() {
        auto all = ids();
        return all.empty() ? 1 : all[static_cast<std::size_t>(pick(static_cast<int>(all.size())))];
    }
    std::int64_t unusedIdBelowMax() {
        auto all = ids();
        for (std::int64_t id = 1; id < (all.empty() ? 0 : all.back()); ++id)
            if (!std::binary_search(all.begin(), all.end(), id))
                return id;
        return 0;
    }
    void addRow() {
        ASSERT_TRUE(m_other->addRow("qzn_qst", {{"keywords", maybeText(3)},
                                                {"Question", maybeText(5)},
                                                {"Answer", pick(8) == 0 ? Value() : Value("答" + text(2))},
                                                {"passed", passed()}}));
    }
    std::vector<std::string> messages() {
        std::vector<std::string> out = {"包邮吗", "发货", "ab%", "B", "哈哈"};
        for (int m = 0; m < 4; ++m)
            out.push_back(text(5));
        return out;
    }
    void expectAgreesWithAFreshIndex(KnowledgeIndex& kept, const std::string& step) {
        KnowledgeIndex fresh;
        ASSERT_TRUE(fresh.sync(m_file));
        auto asked = messages();
        ASSERT_EQ(answers(kept, asked), answers(fresh, asked)) << step;
    }

    std::mt19937 m_gen{20261216};
    std::optional<Database> m_other; // another program writing the file
};

} // namespace

// A randomized table of one-row edits, each made by another program: after every edit the kept
// index is patched (never loaded anew, save where an edit moves positions) and answers every
// question exactly as an index loaded from the file.
TEST_F(KnowledgeIndexTest, PatchedIndexAgreesWithAFreshOneAfterEveryEdit) {
    for (int r = 0; r < 25; ++r)
        addRow();
    KnowledgeIndex kept;
    ASSERT_TRUE(kept.sync(m_file));
    answers(kept, messages()); // both lists of postings are built, so edits patch them
    enum Edit {
        kAdd,
        kKeywords,
        kQuestion,
        kAnswer,
        kPassed,
        kDelete,
        kNewId,
        kOtherTable,
        kAddBelow,
        kCount
    };
    const char* names[] = {"add",    "keywords", "question",    "answer",   "passed",
                           "delete", "new id",   "other table", "add below"};
    for (int step = 0; step < 400; ++step) {
        const auto edit = static_cast<Edit>(pick(kCount));
        const std::string what = std::string(names[edit]) + " at step " + std::to_string(step);
        const std::int64_t id = anyId();
        std::optional<Sync> want = Sync::Patched;
        switch (edit) {
        case kAdd:
            addRow();
            break;
        case kKeywords:
            ASSERT_TRUE(m_other->updateRow("qzn_qst", id, {{"keywords", maybeText(3)}}));
            break;
        case kQuestion:
            ASSERT_TRUE(m_other->updateRow("qzn_qst", id, {{"Question", maybeText(5)}}));
            break;
        case kAnswer:
            ASSERT_TRUE(m_other->updateRow("qzn_qst", id, {{"Answer", maybeText(2)}}));
            break;
        case kPassed:
            ASSERT_TRUE(m_other->updateRow("qzn_qst", id, {{"passed", passed()}}));
            break;
        case kDelete:
            ASSERT_TRUE(m_other->deleteRow("qzn_qst", id));
            break;
        case kNewId: // past every id: the entry moves to the end
            ASSERT_TRUE(m_other->execute(
                "UPDATE qzn_qst SET id = (SELECT max(id) FROM qzn_qst) + 5 WHERE id = ?", {id}));
            break;
        case kOtherTable:
            ASSERT_TRUE(m_other->addRow("qzn_rnd", {{"ASW", "hello"}}));
            break;
        case kAddBelow: {
            // An id below others: unless it is one the index saw deleted, the positions after it
            // move and the index loads anew.
            const std::int64_t below = unusedIdBelowMax();
            if (below == 0)
                continue;
            ASSERT_TRUE(m_other->execute("INSERT INTO qzn_qst (id, keywords, Question, Answer, passed) "
                                         "VALUES (?, ?, ?, 'below', 1)",
                                         {below, text(3), text(5)}));
            want.reset();
            break;
        }
        case kCount:
            break;
        }
        ASSERT_TRUE(kept.sync(m_file)) << what;
        if (want)
            EXPECT_EQ(kept.lastSync(), *want) << what;
        expectAgreesWithAFreshIndex(kept, what);
        if (HasFailure())
            return;
    }
}

// When the journal cannot tell what changed, the index loads the table again.
TEST_F(KnowledgeIndexTest, LoadsAnewWhenTheJournalCannotTell) {
    struct Case {
        const char* name;
        std::vector<std::string> statements; // run by another program after the index was loaded
    };
    const std::string log(kKnowledgeJournal);
    const std::vector<Case> cases = {
        {"journal rows went missing",
         {"UPDATE qzn_qst SET keywords = '哈哈' WHERE id = (SELECT min(id) FROM qzn_qst)",
          "DELETE FROM " + log,
          "UPDATE qzn_qst SET keywords = '哈哈' WHERE id = (SELECT max(id) FROM qzn_qst)"}},
        {"a trigger was dropped",
         {"DROP TRIGGER " + log + "_update", "UPDATE qzn_qst SET keywords = '哈哈' WHERE id % 7 = 0"}},
        {"the journal table was dropped",
         {"DROP TABLE " + log, "DROP TRIGGER " + log + "_insert", "DROP TRIGGER " + log + "_update",
          "DROP TRIGGER " + log + "_delete", "DROP TRIGGER " + log + "_move",
          "INSERT INTO qzn_qst (keywords, Answer, passed) VALUES ('哈哈', 'new', 1)"}},
        {"many rows changed at once", {"BEGIN", "UPDATE qzn_qst SET Question = '哈哈' || id", "COMMIT"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            qzn::db::Transaction tx(*m_other);
            ASSERT_TRUE(m_other->execute("DELETE FROM qzn_qst"));
            for (int r = 0; r < 300; ++r)
                addRow();
            ASSERT_TRUE(tx.commit());
        }
        KnowledgeIndex kept;
        ASSERT_TRUE(kept.sync(m_file));
        answers(kept, messages());
        for (const std::string& sql : c.statements)
            ASSERT_TRUE(m_other->execute(sql)) << sql;
        ASSERT_TRUE(kept.sync(m_file));
        EXPECT_EQ(kept.lastSync(), Sync::Loaded);
        expectAgreesWithAFreshIndex(kept, c.name);
        // The load put the journal back: the next edit is patched again.
        ASSERT_TRUE(m_other->updateRow("qzn_qst", anyId(), {{"keywords", "包邮吗"}}));
        ASSERT_TRUE(kept.sync(m_file));
        EXPECT_EQ(kept.lastSync(), Sync::Patched);
        expectAgreesWithAFreshIndex(kept, std::string(c.name) + ", then one edit");
    }
}

// The journal keeps its newest rows only, and other programs still read and write the file; a
// large table loads whole.
TEST_F(KnowledgeIndexTest, JournalStaysSmallAndALargeTableLoadsWhole) {
    KnowledgeIndex index;
    ASSERT_TRUE(index.sync(m_file));
    {
        qzn::db::Transaction tx(*m_other);
        for (int r = 0; r < kKnowledgeJournalKeep + 50; ++r)
            ASSERT_TRUE(m_other->addRow("qzn_qst", {{"keywords", "包邮" + std::to_string(r)},
                                                    {"Answer", "A" + std::to_string(r)},
                                                    {"passed", 1}}));
        ASSERT_TRUE(tx.commit());
    }
    ASSERT_TRUE(index.sync(m_file));
    EXPECT_EQ(index.lastSync(), Sync::Loaded);
    ASSERT_EQ(index.size(), static_cast<std::size_t>(kKnowledgeJournalKeep + 50));
    // The rows on both sides of where a load may split the table, and the last one.
    for (std::string number : {"4095", "4096", "8191", "8192", "10049"}) {
        std::vector<std::string> key;
        for (char c : number)
            key.emplace_back(1, c);
        const auto found = index.matches(key, 1, 1, false, 100);
        ASSERT_EQ(found.size(), 1u) << number;
        EXPECT_EQ(index.entry(found[0]).answer, "A" + number);
    }
    ASSERT_TRUE(m_other->execute("DELETE FROM qzn_qst WHERE id > 20"));
    auto kept = m_other->query("SELECT count(*), min(seq), max(seq) FROM " + std::string(kKnowledgeJournal));
    ASSERT_TRUE(kept);
    // At least the last rows, and not many more.
    EXPECT_GE(kept->field(0).toInteger(), kKnowledgeJournalKeep);
    EXPECT_LT(kept->field(0).toInteger(), kKnowledgeJournalKeep + 1000);
    EXPECT_EQ(kept->field(2).toInteger() - kept->field(1).toInteger() + 1, kept->field(0).toInteger());
    EXPECT_EQ(*m_other->rowCount("qzn_qst"), 20);
    ASSERT_TRUE(index.sync(m_file));
    EXPECT_EQ(index.size(), 20u);
}

// While another program holds the write lock the index loads without the journal at once, and
// installs it at the next load.
TEST_F(KnowledgeIndexTest, LoadsWithoutTheJournalWhileAnotherProgramWrites) {
    for (int r = 0; r < 10; ++r)
        addRow();
    ASSERT_TRUE(m_other->begin());
    KnowledgeIndex kept;
    ASSERT_TRUE(kept.sync(m_file));
    EXPECT_EQ(kept.lastSync(), Sync::Loaded);
    ASSERT_TRUE(m_other->updateRow("qzn_qst", anyId(), {{"keywords", "哈哈"}}));
    ASSERT_TRUE(m_other->commit());
    ASSERT_TRUE(kept.sync(m_file));
    EXPECT_EQ(kept.lastSync(), Sync::Loaded);
    expectAgreesWithAFreshIndex(kept, "the edit made under the lock");
    ASSERT_TRUE(m_other->deleteRow("qzn_qst", anyId()));
    ASSERT_TRUE(kept.sync(m_file));
    EXPECT_EQ(kept.lastSync(), Sync::Patched);
    expectAgreesWithAFreshIndex(kept, "an edit after the journal was installed");
}

// Prepared when the robot starts working, the index answers the first question without a load:
// the first buyer's answer costs what a later one does. Each setting of approvedOnly has its lists.
TEST_F(KnowledgeIndexTest, PreparedIndexAnswersTheFirstQuestionWithoutALoad) {
    ASSERT_TRUE(m_other->addRow("qzn_qst", {{"keywords", "包邮"}, {"Answer", "全国包邮哦"}, {"passed", 1}}));
    for (std::int16_t approvedOnly : {0, 1}) {
        SCOPED_TRACE(approvedOnly);
        dropKnowledgeIndex();
        qzn::engine::memory().settings.approvedOnly = approvedOnly;
        ASSERT_TRUE(prepareKnowledgeIndex());
        const KnowledgeIndex* index = knowledgeIndex();
        ASSERT_NE(index, nullptr);
        EXPECT_TRUE(index->listsBuilt(approvedOnly == 1));
        EXPECT_FALSE(index->listsBuilt(approvedOnly != 1)) << "only the lists the setting uses";
        std::int16_t found = 0;
        EXPECT_EQ(findAnswer("包邮吗", found), "全国包邮哦");
        EXPECT_EQ(found, -1);
        EXPECT_EQ(knowledgeIndex(), index);
        EXPECT_EQ(index->lastSync(), Sync::Unchanged);
    }
    // A database that cannot be read: nothing prepared, and the first question answers as before.
    dropKnowledgeIndex();
    qzn::engine::buildConnString(m_dir + "/missing.dll");
    EXPECT_FALSE(prepareKnowledgeIndex());
    std::int16_t found = 0;
    EXPECT_EQ(findAnswer("包邮吗", found), std::string(kReplyNoKey));
    dropKnowledgeIndex();
}
