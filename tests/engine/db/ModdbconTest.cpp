/*
 * Tests the record helpers against a fixture database. These cover safeText cleaning, rowIdOf
 * parsing of row ids, and building the connection string. They also cover saveRecordField,
 * saveRecord, readRecordField and deleteRecord. A write names its row by id: -1 adds a row, and
 * any other id must already exist. A failed write returns false and leaves lastRecordError
 * non-empty. A database file that does not exist fails every helper, and none of them creates it.
 */
#include "kefujiqiren/engine/Moddbcon.h"
#include "kefujiqiren/engine/ModVarkf.h"
#include "platform/db/Database.h"
#include "tests/support/AnswerDatabase.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;
using namespace qzn::engine;
using qzn::db::Database;
using qzn::db::Value;

namespace {

// cell gives the text "<no row>" when the row is missing, so a comparison against an expected
// Value fails visibly instead of reading nothing; count gives the row count of a table.
class ModdbconTest : public AnswerDatabaseTest {
protected:
    Database& db() { return *m_db; }
    Value cell(const std::string& table, std::int64_t id, const std::string& column) {
        auto rs = db().selectRow(table, id);
        return rs && rs->recordCount() == 1 ? rs->field(column) : Value("<no row>");
    }
    std::int64_t count(const std::string& table) { return *db().rowCount(table); }
};

} // namespace

// Apostrophes are removed before the ends are trimmed: " ' '  " becomes four spaces, then empty.
// Only ASCII spaces are trimmed, so the leading tab and the full-width spaces stay.
TEST(SafeText, TrimsBlanksAndRemovesApostrophes) {
    struct Case {
        std::string in, out;
    } cases[] = {{"", ""},       {"'", ""},      {"  it's  ", "its"},   {"'a' 'b'", "a b"},
                 {"' a '", "a"}, {" ' '  ", ""}, {"\t包邮 ", "\t包邮"}, {"　全角　", "　全角　"}};
    for (const auto& c : cases)
        EXPECT_EQ(safeText(c.in), c.out) << c.in;
}

// Only plain digit strings from 1 up to INT64_MAX give an id; one past it overflows to nullopt.
// Zero, signs, blanks, decimals and trailing letters are all refused, and -1 is refused because
// saveRecordField reads it as "add a row".
TEST(RowIdOf, WholeNumbersFromOneAsWideAsTheCounter) {
    const std::pair<const char*, std::optional<std::int64_t>> cases[] = {
        {"1", 1},
        {"40000", 40000},
        {"70000", 70000},
        {"9223372036854775807", INT64_MAX},
        {"9223372036854775808", std::nullopt},
        {"0", std::nullopt},
        {"-1", std::nullopt}, // -1 would add a row
        {"", std::nullopt},
        {"12a", std::nullopt},
        {"3.0", std::nullopt},
        {" 3", std::nullopt},
    };
    for (const auto& [text, id] : cases)
        EXPECT_EQ(rowIdOf(text), id) << text;
}

// buildConnString also stores the string in memory().connString, which is how later tests point
// every helper at a different, missing file.
TEST(BuildConnString, BuildsAndRemembersTheString) {
    resetMemory();
    std::string cs = buildConnString("/opt/qzn/answer.dll");
    EXPECT_EQ(
        cs, "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/opt/qzn/answer.dll;Persist Security Info=False;");
    EXPECT_EQ(memory().connString, cs);
}

// Every case writes row 1, and a failed case keeps the previous value. For example, "abc" leaves
// the 2 stored by "2.5". kKindInt16 refuses 40000, which is outside -32768..32767, where
// kKindInt32 takes it. "1" sent as text into the integer column is stored as 1, but "yes" fails.
// The id column cannot be written, and 2023-02-29 is not a valid date.
TEST_F(ModdbconTest, SaveRecordFieldConvertsByKind) {
    ASSERT_TRUE(db().addRow("qzn_qst", {{"keywords", "包邮"}, {"passed", 0}}));
    ASSERT_TRUE(db().addRow("qzn_always", {{"ASW", "亲"}, {"aType", "问候"}}));
    struct Case {
        std::string table;
        std::string field, value;
        std::int16_t kind;
        bool ok;
        Value stored; // in row 1 afterwards
    } cases[] = {
        {"qzn_qst", "passed", " 1 ", kKindInt16, true, Value(1)},
        {"qzn_qst", "passed", "2.5", kKindInt16, true, Value(2)}, // the original language's even rounding
        {"qzn_qst", "passed", "abc", kKindInt16, false, Value(2)},
        {"qzn_qst", "passed", "40000", kKindInt16, false, Value(2)},
        {"qzn_qst", "passed", "40000", kKindInt32, true, Value(40000)},
        {"qzn_qst", "passed", "1", kKindText, true, Value(1)},
        {"qzn_qst", "passed", "yes", kKindText, false, Value(1)},
        {"qzn_qst", "Answer", "  亲's 满59包邮 ", kKindText, true, Value("亲s 满59包邮")},
        {"qzn_qst", "nosuch", "x", kKindText, false, Value()},
        {"qzn_qst", "id", "5", kKindInt16, false, Value(1)},
        {"qzn_always", "aType", "2024-2-3 4:05", kKindDate, true, Value("2024-02-03 04:05:00")},
        {"qzn_always", "aType", "2023-02-29", kKindDate, false, Value("2024-02-03 04:05:00")},
        {"qzn_always", "aType", "soon", kKindDate, false, Value("2024-02-03 04:05:00")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field + " <- " + c.value);
        EXPECT_EQ(saveRecordField(c.table, 1, c.field, c.value, c.kind), c.ok);
        // lastRecordError is empty exactly when the save succeeded.
        EXPECT_EQ(lastRecordError().empty(), c.ok);
        // A column the table lacks has no cell to compare.
        if (c.field != "nosuch") {
            EXPECT_EQ(cell(c.table, 1, c.field), c.stored);
        }
    }
    // Edits by an existing id never add rows, even when they fail.
    EXPECT_EQ(count("qzn_qst"), 1);
    EXPECT_EQ(count("qzn_always"), 1);
}

// In an empty table the row added by -1 gets id 1, and its text passes through safeText.
TEST_F(ModdbconTest, SaveRecordFieldAddsOnlyForMinusOne) {
    EXPECT_TRUE(saveRecordField("qzn_rnd", -1, "ASW", "  it's fine ", kKindText));
    EXPECT_EQ(count("qzn_rnd"), 1);
    EXPECT_EQ(cell("qzn_rnd", 1, "ASW"), Value("its fine"));

    // An id that no row has must not turn an edit into a new row.
    EXPECT_FALSE(saveRecordField("qzn_rnd", 7, "ASW", "edited", kKindText));
    EXPECT_EQ(count("qzn_rnd"), 1);

    // A kind outside 0..3 sets nothing but still writes the row.
    EXPECT_TRUE(saveRecordField("qzn_rnd", -1, "ASW", "ignored", 9));
    EXPECT_EQ(count("qzn_rnd"), 2);
    EXPECT_TRUE(cell("qzn_rnd", 2, "ASW").isNull());
    EXPECT_TRUE(saveRecordField("qzn_rnd", 1, "ASW", "ignored", 9));
    EXPECT_EQ(cell("qzn_rnd", 1, "ASW"), Value("its fine"));

    // An unknown table fails even for an add.
    EXPECT_FALSE(saveRecordField("qzn_nosuch", -1, "ASW", "x", kKindText));
}

// Column names in Chinese are written and read like any other; the integer comes back as the text
// "4".
TEST_F(ModdbconTest, SaveRecordFieldWritesChineseSettingColumns) {
    ASSERT_TRUE(db().addRow("qzn_setting", {{"客服卖家账号", "青禾宝小店"}, {"匹配不理想次数", 3}}));
    EXPECT_TRUE(saveRecordField("qzn_setting", 1, "匹配不理想次数", "4", kKindInt16));
    EXPECT_TRUE(saveRecordField("qzn_setting", 1, "结束语", "欢迎再来", kKindText));
    EXPECT_EQ(readRecordField("qzn_setting", "匹配不理想次数", 1), "4");
    EXPECT_EQ(readRecordField("qzn_setting", "结束语", 1), "欢迎再来");
}

// saveRecord takes the table and id, then two name/value text pairs, an optional third pair, a
// mode, and an integer field name and value. Mode 2 writes the text pairs as well as the integer
// field.
TEST_F(ModdbconTest, SaveRecordWritesAllOrNothing) {
    // Mode 2 with a third field and an integer field, into a new row.
    EXPECT_TRUE(saveRecord("qzn_qst", -1, "keywords", " 包邮 ", "Question", "包邮吗'", "Answer", "满59包邮",
                           2, "passed", 1));
    EXPECT_EQ(cell("qzn_qst", 1, "keywords"), Value("包邮"));
    EXPECT_EQ(cell("qzn_qst", 1, "Question"), Value("包邮吗"));
    EXPECT_EQ(cell("qzn_qst", 1, "Answer"), Value("满59包邮"));
    EXPECT_EQ(cell("qzn_qst", 1, "passed"), Value(1));

    // An empty third field name or value, and an empty integer field name, leave those fields.
    EXPECT_TRUE(saveRecord("qzn_qst", 1, "keywords", "k", "Question", "q", "", "a", 2, "", 0));
    EXPECT_TRUE(saveRecord("qzn_qst", 1, "keywords", "k", "Question", "q", "Answer", "", 2, "", 0));
    EXPECT_EQ(cell("qzn_qst", 1, "Answer"), Value("满59包邮"));
    EXPECT_EQ(cell("qzn_qst", 1, "passed"), Value(1));

    // Another mode sets only the integer field.
    EXPECT_TRUE(saveRecord("qzn_qst", 1, "keywords", "zzz", "Question", "zzz", "", "", 0, "passed", 0));
    EXPECT_EQ(cell("qzn_qst", 1, "keywords"), Value("k"));
    EXPECT_EQ(cell("qzn_qst", 1, "passed"), Value(0));

    // A field the table does not have fails the whole save: nothing half-written, nothing added.
    EXPECT_FALSE(saveRecord("qzn_qst", 1, "keywords", "new", "nosuch", "x", "", "", 2, "passed", 1));
    EXPECT_EQ(cell("qzn_qst", 1, "keywords"), Value("k"));
    EXPECT_EQ(cell("qzn_qst", 1, "passed"), Value(0));
    // The same all-or-nothing rule holds for an add: an unknown integer field leaves no new row.
    EXPECT_FALSE(saveRecord("qzn_always", -1, "ASW", "亲", "aType", "问候", "", "", 2, "nosuch", 1));
    EXPECT_EQ(count("qzn_always"), 0);

    // A missing id is not an add.
    EXPECT_FALSE(saveRecord("qzn_always", 12, "ASW", "亲", "aType", "问候", "", "", 2, "", 0));
    EXPECT_EQ(count("qzn_always"), 0);
}

// Text comes back as stored and numbers as their text. A null, an empty value, an unknown column
// or a missing row each give "".
TEST_F(ModdbconTest, ReadRecordFieldGivesTextOrEmpty) {
    ASSERT_TRUE(db().addRow("qzn_qst", {{"keywords", "包邮"}, {"Answer", ""}, {"passed", 1}}));
    EXPECT_EQ(readRecordField("qzn_qst", "keywords", 1), "包邮");
    EXPECT_EQ(readRecordField("qzn_qst", "passed", 1), "1");
    EXPECT_EQ(readRecordField("qzn_qst", "Question", 1), "");
    EXPECT_EQ(readRecordField("qzn_qst", "Answer", 1), "");
    EXPECT_EQ(readRecordField("qzn_qst", "nosuch", 1), "");
    EXPECT_EQ(readRecordField("qzn_qst", "keywords", 2), "");
}

// Only an existing id is deleted, so a second delete of id 1 fails. The remaining row keeps id 2.
TEST_F(ModdbconTest, DeleteRecordRemovesOneExistingRow) {
    ASSERT_TRUE(db().addRow("qzn_always", {{"ASW", "亲"}}));
    ASSERT_TRUE(db().addRow("qzn_always", {{"ASW", "哦"}}));
    EXPECT_FALSE(deleteRecord("qzn_always", 5));
    EXPECT_TRUE(deleteRecord("qzn_always", 1));
    EXPECT_FALSE(deleteRecord("qzn_always", 1));
    EXPECT_EQ(count("qzn_always"), 1);
    EXPECT_EQ(cell("qzn_always", 2, "ASW"), Value("哦"));
}

// Every helper fails on the missing file, the save reports an error, and fs::exists confirms that
// no file was created.
TEST_F(ModdbconTest, MissingDatabaseFailsEveryHelperAndCreatesNothing) {
    std::string missing = m_dir + "/gone.dll";
    buildConnString(missing);
    EXPECT_FALSE(saveRecordField("qzn_rnd", -1, "ASW", "x", kKindText));
    EXPECT_FALSE(lastRecordError().empty());
    EXPECT_FALSE(saveRecord("qzn_rnd", -1, "ASW", "x", "ASW", "y", "", "", 2, "", 0));
    EXPECT_EQ(readRecordField("qzn_rnd", "ASW", 1), "");
    EXPECT_FALSE(deleteRecord("qzn_rnd", 1));
    EXPECT_FALSE(fs::exists(missing));
}
