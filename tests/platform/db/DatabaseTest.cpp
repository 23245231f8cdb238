#include "platform/db/Database.h"
#include "platform/db/Schema.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using namespace qzn::db;

namespace {

struct TempDir : TempFolder {
    TempDir() : TempFolder(Use::Plain, "qzn-db") {}
};

class DatabaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto created = Database::create(m_dir.file("answer.dll"));
        ASSERT_TRUE(created) << created.error();
        m_db.emplace(std::move(*created));
    }
    Database& db() { return *m_db; }

    TempDir m_dir;
    std::optional<Database> m_db;
};

} // namespace

TEST(ConnectionString, DataSourceIsTakenFromTheString) {
    EXPECT_EQ(dataSourceOf("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/opt/qzn/answer.dll;Persist "
                           "Security Info=False;"),
              "/opt/qzn/answer.dll");
    EXPECT_EQ(dataSourceOf("data source = C:\\qzn\\answer.dll"), "C:\\qzn\\answer.dll");
    EXPECT_EQ(dataSourcePath("Data Source=C:\\qzn\\answer.dll;"), "C:/qzn/answer.dll");
    EXPECT_EQ(dataSourceOf("Provider=Microsoft.Jet.OLEDB.4.0;"), "");
}

TEST(JetSql, TopIsTranslatedOtherStatementsPassThrough) {
    struct Case {
        std::string jet, sqlite;
    } cases[] = {
        {"select top 1 * from  [qzn_setting]", "select * from  [qzn_setting] limit 1"},
        {"SELECT TOP 10 id FROM qzn_qst WHERE x=1 ORDER BY id;  ",
         "SELECT id FROM qzn_qst WHERE x=1 ORDER BY id limit 10"},
        {"select * from [qzn_rnd]", "select * from [qzn_rnd]"},
        {"select topic from t", "select topic from t"},
        {"select top x from t", "select top x from t"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(translateJetSql(c.jet), c.sqlite) << c.jet;
}

TEST_F(DatabaseTest, RowsRoundTripWithNullsAndIdsAreNeverReused) {
    auto a = db().addRow("qzn_qst", {{"keywords", "包邮"}, {"Question", Value()}, {"Answer", "满59包邮"}});
    auto b = db().addRow("qzn_qst", {{"keywords", "发货"}, {"passed", 1}});
    ASSERT_TRUE(a && b);
    EXPECT_EQ(*a, 1);
    EXPECT_EQ(*b, 2);
    ASSERT_TRUE(db().deleteRow("qzn_qst", 2));
    EXPECT_EQ(*db().addRow("qzn_qst", {{"keywords", "退货"}}), 3);

    auto rs = db().query("Select * FROM [qzn_qst] WHERE ID=?", {Value(1)});
    ASSERT_TRUE(rs) << rs.error();
    ASSERT_EQ(rs->recordCount(), 1);
    EXPECT_EQ(rs->field("KEYWORDS"), Value("包邮"));
    EXPECT_TRUE(rs->field("Question").isNull());
    EXPECT_TRUE(rs->field("passed").isNull());
    EXPECT_TRUE(rs->field("nosuchcolumn").isNull());
    rs->moveNext();
    EXPECT_TRUE(rs->eof());
    EXPECT_TRUE(rs->field("keywords").isNull());
    EXPECT_EQ(*db().rowCount("qzn_qst"), 2);
}

TEST_F(DatabaseTest, ValuesAreBoundNeverPastedIntoSql) {
    const std::string hostile = "x'); DROP TABLE qzn_rnd; --";
    ASSERT_TRUE(db().addRow("qzn_rnd", {{"ASW", hostile}}));
    auto rs = db().query("select ASW from qzn_rnd where ASW = ?", {Value(hostile)});
    ASSERT_TRUE(rs);
    ASSERT_EQ(rs->recordCount(), 1);
    EXPECT_EQ(rs->field("ASW").toText(), hostile);
    EXPECT_FALSE(db().query("select 1; delete from qzn_rnd")) << "a second statement is refused";
    EXPECT_EQ(*db().rowCount("qzn_rnd"), 1);
}

TEST_F(DatabaseTest, ChineseSettingColumnsWork) {
    auto id = db().addRow("qzn_setting", {{"客服卖家账号", "青禾宝小店"}, {"匹配不理想次数", 3}});
    ASSERT_TRUE(id) << id.error();
    ASSERT_TRUE(db().updateRow("qzn_setting", *id, {{"匹配不理想次数", 5}, {"结束语", "再见"}}));
    auto rs = db().query("select top 1 * from  [qzn_setting]");
    ASSERT_TRUE(rs) << rs.error();
    ASSERT_EQ(rs->recordCount(), 1);
    EXPECT_EQ(rs->field("匹配不理想次数").toInteger(), 5);
    EXPECT_EQ(rs->field("结束语").toText(), "再见");
    EXPECT_EQ(rs->field("客服卖家账号").toText(), "青禾宝小店");
}

TEST_F(DatabaseTest, NamesOutsideTheSchemaAreRefusedWithAMessage) {
    auto badTable = db().addRow("qzn_qst; drop", {{"ASW", "x"}});
    EXPECT_FALSE(badTable);
    EXPECT_NE(badTable.error().find("no such table"), std::string::npos);
    auto badColumn = db().updateRow("qzn_rnd", 1, {{"aType", "x"}});
    EXPECT_FALSE(badColumn);
    EXPECT_NE(badColumn.error().find("aType"), std::string::npos);
    EXPECT_FALSE(db().query("select * from nosuch"));
}

TEST_F(DatabaseTest, TransactionRollsBackUnlessCommitted) {
    {
        Transaction tx(db());
        ASSERT_TRUE(tx.status());
        ASSERT_TRUE(db().addRow("qzn_always", {{"ASW", "亲"}, {"aType", "问候"}}));
    }
    EXPECT_EQ(*db().rowCount("qzn_always"), 0);
    {
        Transaction tx(db());
        ASSERT_TRUE(db().addRow("qzn_always", {{"ASW", "亲"}, {"aType", "问候"}}));
        ASSERT_TRUE(tx.commit());
    }
    EXPECT_EQ(*db().rowCount("qzn_always"), 1);
    EXPECT_FALSE(db().inTransaction());
}

TEST_F(DatabaseTest, ChangeStampMovesOnOwnWritesAndOtherConnectionsCommits) {
    auto s0 = *db().changeStamp();
    EXPECT_EQ(*db().changeStamp(), s0);
    ASSERT_TRUE(db().addRow("qzn_rnd", {{"ASW", "哦"}}));
    auto s1 = *db().changeStamp();
    EXPECT_NE(s1, s0);
    auto other = Database::open(db().path());
    ASSERT_TRUE(other);
    ASSERT_TRUE(other->addRow("qzn_rnd", {{"ASW", "恩"}}));
    EXPECT_NE(*db().changeStamp(), s1);
}

TEST_F(DatabaseTest, MissingOrForeignFilesFailWithoutBeingCreated) {
    std::string missing = m_dir.file("none.dll");
    auto r = Database::openConnection("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + missing + ";");
    EXPECT_FALSE(r);
    EXPECT_FALSE(r.error().empty());
    EXPECT_FALSE(fs::exists(missing));

    std::string junk = m_dir.file("junk.dll");
    std::ofstream(junk) << "this is no database, only some text that fills the first page";
    EXPECT_FALSE(Database::open(junk));
    EXPECT_FALSE(Database::openConnection("Provider=x;"));
}

TEST_F(DatabaseTest, SeedBuildsTheSchemaOfTheCodeAndOneSettingsRow) {
    const char* src = std::getenv("QZN_SOURCE_DIR");
    ASSERT_NE(src, nullptr);
    std::ifstream in(fs::path(src) / "resources/db/answer.sql");
    ASSERT_TRUE(in);
    std::stringstream sql;
    sql << in.rdbuf();
    // A file built from the seed alone has exactly the columns that the code knows.
    std::string seedOnly = m_dir.file("seed-alone.dll");
    {
        std::ofstream(seedOnly).close();
        auto seeded = Database::open(seedOnly);
        ASSERT_TRUE(seeded);
        ASSERT_TRUE(seeded->executeScript(sql.str()));
        for (const auto& t : tables()) {
            auto info =
                seeded->query("select name, type from pragma_table_info(?)", {Value(std::string(t.name))});
            ASSERT_TRUE(info);
            ASSERT_EQ(info->recordCount(), static_cast<int>(t.columns.size())) << t.name;
            for (const auto& c : t.columns) {
                EXPECT_EQ(info->field("name").toText(), c.name);
                info->moveNext();
            }
        }
        EXPECT_EQ(*seeded->rowCount("qzn_setting"), 1);
        auto n = *seeded->rowCount("qzn_qst");
        EXPECT_GE(n, 20);
        EXPECT_LE(n, 40);
        auto settings = seeded->query("select top 1 * from [qzn_setting]");
        ASSERT_TRUE(settings);
        EXPECT_EQ(settings->field("匹配不理想次数").toInteger(), 3);
        EXPECT_EQ(settings->field("再主动打招呼间隔分钟").toInteger(), 5);
        EXPECT_EQ(settings->field("自动发送").toInteger(), 0);
        EXPECT_GT(*seeded->rowCount("qzn_rnd"), 0);
        EXPECT_GT(*seeded->rowCount("qzn_always"), 0);
    }
}
