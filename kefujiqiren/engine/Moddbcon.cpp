#include "kefujiqiren/engine/Moddbcon.h"

#include "kefujiqiren/engine/ModVarkf.h"
#include "platform/db/Database.h"
#include "platform/db/Schema.h"
#include "platform/text/Convert.h"

#include <charconv>
#include <cstdio>
#include <optional>

namespace qzn::engine {

namespace {

using qzn::db::Database;
using qzn::db::Value;

std::string g_lastError;

bool fail(std::string why) {
    g_lastError = std::move(why);
    return false;
}

bool isLeap(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// A date text as CDate reads the common forms: "yyyy-m-d" or "yyyy/m/d", optionally followed by
// " h:n" or " h:n:s". The stored form is "yyyy-mm-dd hh:nn:ss".
std::optional<std::string> toDateText(std::string_view s) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, se = 0;
    char sep1 = 0, sep2 = 0;
    int used = 0;
    std::string text(s);
    if (std::sscanf(text.c_str(), "%d%c%d%c%d%n", &y, &sep1, &mo, &sep2, &d, &used) != 5 || sep1 != sep2 ||
        (sep1 != '-' && sep1 != '/'))
        return std::nullopt;
    std::string_view rest = std::string_view(text).substr(static_cast<std::size_t>(used));
    if (!rest.empty()) {
        int n = 0;
        std::string tail(rest);
        int got = std::sscanf(tail.c_str(), " %d:%d%n", &h, &mi, &n);
        if (got != 2)
            return std::nullopt;
        std::string_view more = std::string_view(tail).substr(static_cast<std::size_t>(n));
        if (!more.empty()) {
            int m = 0;
            std::string t2(more);
            if (std::sscanf(t2.c_str(), ":%d%n", &se, &m) != 1 || static_cast<std::size_t>(m) != t2.size())
                return std::nullopt;
        }
    }
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (y < 100 || y > 9999 || mo < 1 || mo > 12 || d < 1 ||
        d > days[mo - 1] + (mo == 2 && isLeap(y) ? 1 : 0) || h < 0 || h > 23 || mi < 0 || mi > 59 || se < 0 ||
        se > 59)
        return std::nullopt;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", y, mo, d, h, mi, se);
    return std::string(buf);
}

// The value a text takes in a column: integer columns take whole numbers only (as the
// original database refused text there).
std::optional<Value> convertForColumn(const qzn::db::ColumnDef& col, const std::string& text) {
    if (col.type.starts_with("INTEGER")) {
        auto v = qzn::text::cLng(text);
        if (!v)
            return std::nullopt;
        return Value(static_cast<std::int64_t>(*v));
    }
    return Value(text);
}

struct Target {
    const qzn::db::TableDef* table = nullptr;
    std::optional<Database> db;
};

// Opens the database and checks the table name; the error is noted on failure.
bool openTable(std::string_view table, Target& t) {
    t.table = qzn::db::findTable(table);
    if (!t.table)
        return fail("no such table: " + std::string(table));
    auto db = Database::openConnection(memory().connString);
    if (!db)
        return fail(db.error());
    t.db.emplace(std::move(*db));
    return true;
}

const qzn::db::ColumnDef* writableColumn(const qzn::db::TableDef& table, std::string_view field) {
    const auto* col = qzn::db::findColumn(table, field);
    // The counter is assigned by the database, never written.
    if (!col || col->name == "id")
        return nullptr;
    return col;
}

// Writes the fields into the row with this id, or into a new row for id -1, in one transaction.
bool writeRow(Target& t, std::int64_t id, const qzn::db::Fields& fields) {
    qzn::db::Transaction tx(*t.db);
    if (!tx.status())
        return fail(tx.status().error());
    if (id == -1) {
        auto added = t.db->addRow(t.table->name, fields);
        if (!added)
            return fail(added.error());
    } else {
        auto row = t.db->selectRow(t.table->name, id);
        if (!row)
            return fail(row.error());
        if (row->recordCount() == 0)
            return fail("no row with id " + std::to_string(id) + " in " + std::string(t.table->name));
        auto changed = t.db->updateRow(t.table->name, id, fields);
        if (!changed)
            return fail(changed.error());
    }
    if (auto s = tx.commit(); !s)
        return fail(s.error());
    return true;
}

} // namespace

const std::string& lastRecordError() {
    return g_lastError;
}

std::string buildConnString(const std::string& path) {
    std::string cs = "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + path + ";Persist Security Info=False;";
    memory().connString = cs;
    return cs;
}

std::string safeText(std::string_view text) {
    // Apostrophes go first, so that no blank they enclosed is left at either end.
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (c != '\'')
            out += c;
    std::size_t b = out.find_first_not_of(' ');
    if (b == std::string::npos)
        return {};
    return out.substr(b, out.find_last_not_of(' ') - b + 1);
}

std::string nullToEmpty(const Value& value) {
    return value.toText();
}

bool saveRecordField(std::string_view table, std::int64_t id, std::string_view field, std::string_view value,
                     std::int16_t kind) {
    g_lastError.clear();
    Target t;
    if (!openTable(table, t))
        return false;
    const auto* col = writableColumn(*t.table, field);
    if (!col)
        return fail("no such field in " + std::string(t.table->name) + ": " + std::string(field));
    std::string text = safeText(value);
    qzn::db::Fields fields;
    switch (kind) {
    case kKindInt16: {
        auto v = qzn::text::cInt(text);
        if (!v)
            return fail("not a 16-bit integer: " + text);
        fields.emplace_back(std::string(col->name), Value(static_cast<std::int64_t>(*v)));
        break;
    }
    case kKindInt32: {
        auto v = qzn::text::cLng(text);
        if (!v)
            return fail("not a 32-bit integer: " + text);
        fields.emplace_back(std::string(col->name), Value(static_cast<std::int64_t>(*v)));
        break;
    }
    case kKindText: {
        auto v = convertForColumn(*col, text);
        if (!v)
            return fail("not a value for " + std::string(col->name) + ": " + text);
        fields.emplace_back(std::string(col->name), std::move(*v));
        break;
    }
    case kKindDate: {
        auto v = toDateText(text);
        if (!v)
            return fail("not a date: " + text);
        fields.emplace_back(std::string(col->name), Value(*v));
        break;
    }
    default:
        break; // sets nothing; the row is still written
    }
    return writeRow(t, id, fields);
}

bool saveRecord(std::string_view table, std::int64_t id, std::string_view field1, std::string_view value1,
                std::string_view field2, std::string_view value2, std::string_view field3,
                std::string_view value3, std::int16_t mode, std::string_view intField,
                std::int16_t intValue) {
    g_lastError.clear();
    Target t;
    if (!openTable(table, t))
        return false;
    qzn::db::Fields fields;
    auto add = [&](std::string_view field, Value v) {
        const auto* col = writableColumn(*t.table, field);
        if (!col)
            return fail("no such field in " + std::string(t.table->name) + ": " + std::string(field));
        fields.emplace_back(std::string(col->name), std::move(v));
        return true;
    };
    auto addText = [&](std::string_view field, std::string_view value) {
        const auto* col = writableColumn(*t.table, field);
        if (!col)
            return fail("no such field in " + std::string(t.table->name) + ": " + std::string(field));
        auto v = convertForColumn(*col, safeText(value));
        if (!v)
            return fail("not a value for " + std::string(col->name) + ": " + safeText(value));
        fields.emplace_back(std::string(col->name), std::move(*v));
        return true;
    };
    // A failed field writes nothing at all, so no half-written row is left behind.
    if (mode == 2) {
        if (!addText(field1, value1) || !addText(field2, value2))
            return false;
        if (!field3.empty() && !value3.empty() && !addText(field3, value3))
            return false;
    }
    if (!intField.empty() && !add(intField, Value(static_cast<std::int64_t>(intValue))))
        return false;
    return writeRow(t, id, fields);
}

std::string readRecordField(std::string_view table, std::string_view field, std::int64_t id) {
    g_lastError.clear();
    Target t;
    if (!openTable(table, t))
        return {};
    auto rs = t.db->selectRow(t.table->name, id);
    if (!rs) {
        fail(rs.error());
        return {};
    }
    if (rs->recordCount() != 1) {
        fail("no row with id " + std::to_string(id));
        return {};
    }
    if (!rs->hasField(field)) {
        fail("no such field: " + std::string(field));
        return {};
    }
    return rs->field(field).toText();
}

bool deleteRecord(std::string_view table, std::int64_t id) {
    g_lastError.clear();
    Target t;
    if (!openTable(table, t))
        return false;
    auto n = t.db->deleteRow(t.table->name, id);
    if (!n)
        return fail(n.error());
    if (*n != 1)
        return fail("no row with id " + std::to_string(id));
    return true;
}

} // namespace qzn::engine

namespace qzn::engine {

std::optional<std::int64_t> rowIdOf(std::string_view text) {
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end || value < 1)
        return std::nullopt;
    return value;
}

std::string describeDbError(std::string_view error) {
    auto after = [&](std::string_view prefix) -> std::optional<std::string> {
        if (!error.starts_with(prefix))
            return std::nullopt;
        return std::string(error.substr(prefix.size()));
    };
    auto contains = [&](std::string_view part) { return error.find(part) != std::string_view::npos; };

    if (auto path = after("the database file does not exist: "))
        return "找不到数据库文件：" + *path;
    if (error.starts_with("cannot open database ")) {
        // "cannot open database PATH: reason"
        std::string_view rest = error.substr(21);
        std::size_t colon = rest.rfind(": ");
        if (colon != std::string_view::npos)
            return "无法打开数据库文件 " + std::string(rest.substr(0, colon)) + "：" +
                   describeDbError(rest.substr(colon + 2));
        return "无法打开数据库文件：" + std::string(rest);
    }
    if (error == "no database file given" || error == "the connection string names no data source")
        return "没有指定数据库文件";
    if (contains("file is not a database"))
        return "这个文件不是知识库数据库";
    if (auto table = after("no such table: "))
        return "数据库中找不到表：" + *table;
    if (auto rest = after("no such column in ")) {
        std::size_t colon = rest->find(": ");
        if (colon != std::string::npos)
            return "表 " + rest->substr(0, colon) + " 中找不到列：" + rest->substr(colon + 2);
    }
    if (auto rest = after("table ")) {
        std::size_t has = rest->find(" has no column named ");
        if (has != std::string::npos)
            return "表 " + rest->substr(0, has) + " 中找不到列：" + rest->substr(has + 21);
    }
    if (auto rest = after("no row with id ")) {
        std::size_t in = rest->find(" in ");
        if (in != std::string::npos)
            return "表 " + rest->substr(in + 4) + " 中没有编号为 " + rest->substr(0, in) +
                   " 的记录，它可能已被删除";
        return "没有编号为 " + *rest + " 的记录，它可能已被删除";
    }
    if (auto rest = after("no such field in ")) {
        std::size_t colon = rest->find(": ");
        if (colon != std::string::npos)
            return "表 " + rest->substr(0, colon) + " 中找不到列：" + rest->substr(colon + 2);
    }
    if (auto value = after("not a 16-bit integer: "))
        return "“" + *value + "”不是 -32768 到 32767 之间的整数";
    if (auto value = after("not a 32-bit integer: "))
        return "“" + *value + "”不是整数或超出范围";
    if (auto value = after("not a date: "))
        return "“" + *value + "”不是日期";
    if (auto column = after("no such column: "))
        return "找不到列：" + *column;
    if (auto column = after("NOT NULL constraint failed: "))
        return "列 " + *column + " 不能为空";
    if (contains("readonly database"))
        return "数据库文件是只读的，不能写入";
    if (contains("database is locked") || contains("database table is locked"))
        return "数据库正被其他程序使用，暂时不能写入";
    if (contains("malformed"))
        return "数据库文件已损坏";
    if (contains("database or disk is full"))
        return "磁盘已满，不能写入数据库";
    if (contains("disk I/O error"))
        return "读写数据库文件时出错";
    if (contains("unable to open database file"))
        return "无法打开数据库文件";
    if (contains("datatype mismatch"))
        return "类型不匹配";
    for (unsigned char c : error)
        if (c >= 0x80)
            return std::string(error);
    return "数据库出错：" + std::string(error);
}

} // namespace qzn::engine
