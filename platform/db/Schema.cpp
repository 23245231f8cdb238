/*
 * Holds the fixed table definitions and builds from them the name lookups and the CREATE TABLE
 * script. tables() builds its list once, on the first call, so the pointers that findTable and
 * findColumn return stay valid for the rest of the run. Matching folds only ASCII letters, so the
 * UTF-8 setting columns must match byte for byte.
 */
#include "platform/db/Schema.h"

namespace qzn::db {

namespace {

// Lengths are compared first, and adding 32 lowers only A to Z, so "ID" equals "id" while the
// bytes of multibyte characters must be identical.
bool equalsAsciiNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        unsigned char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x += 32;
        if (y >= 'A' && y <= 'Z')
            y += 32;
        if (x != y)
            return false;
    }
    return true;
}

// Every table's id uses this type, so SQLite never hands out the id of a deleted row again.
constexpr std::string_view kCounter = "INTEGER PRIMARY KEY AUTOINCREMENT";

} // namespace

const std::vector<TableDef>& tables() {
    static const std::vector<TableDef> all = {
        {"qzn_qst",
         {{"id", kCounter},
          {"keywords", "TEXT"},
          {"Question", "TEXT"},
          {"Answer", "TEXT"},
          {"passed", "INTEGER"}}},
        {"qzn_always", {{"id", kCounter}, {"ASW", "TEXT"}, {"aType", "TEXT"}}},
        {"qzn_rnd", {{"id", kCounter}, {"ASW", "TEXT"}}},
        {"qzn_setting",
         {{"id", kCounter},
          {"客服卖家账号", "TEXT"},
          {"自动发送", "INTEGER"},
          {"随机打招呼", "TEXT"},
          {"匹配不理想次数", "INTEGER"},
          {"匹配不理想后说", "TEXT"},
          {"再主动打招呼间隔分钟", "INTEGER"},
          {"再打招呼时说", "TEXT"},
          {"自动聊最大次数", "INTEGER"},
          {"结束语", "TEXT"},
          {"启用审核通过的", "INTEGER"}}},
    };
    return all;
}

const TableDef* findTable(std::string_view name) {
    for (const auto& t : tables())
        if (equalsAsciiNoCase(t.name, name))
            return &t;
    return nullptr;
}

const ColumnDef* findColumn(const TableDef& table, std::string_view name) {
    for (const auto& c : table.columns)
        if (equalsAsciiNoCase(c.name, name))
            return &c;
    return nullptr;
}

// For example, a"b becomes "a""b".
std::string quoteIdent(std::string_view name) {
    std::string out = "\"";
    for (char c : name) {
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + "\"";
}

// Writes one newline-ended statement per table, such as CREATE TABLE IF NOT EXISTS "qzn_rnd" ("id"
// INTEGER PRIMARY KEY AUTOINCREMENT, "ASW" TEXT); IF NOT EXISTS lets the script run again on an
// existing file without error.
std::string schemaSql() {
    std::string sql;
    for (const auto& t : tables()) {
        sql += "CREATE TABLE IF NOT EXISTS " + quoteIdent(t.name) + " (";
        bool first = true;
        for (const auto& c : t.columns) {
            if (!first)
                sql += ", ";
            first = false;
            sql += quoteIdent(c.name) + " " + std::string(c.type);
        }
        sql += ");\n";
    }
    return sql;
}

} // namespace qzn::db
