#include "kefujiqiren/engine/Moddbcon.h"

#include "kefujiqiren/engine/ModVarkf.h"
#include "platform/db/Database.h"
#include "platform/db/Schema.h"
#include "platform/text/Convert.h"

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
bool writeRow(Target& t, std::int16_t id, const qzn::db::Fields& fields) {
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

bool saveRecordField(std::string_view table, std::int16_t id, std::string_view field, std::string_view value,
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

bool saveRecord(std::string_view table, std::int16_t id, std::string_view field1, std::string_view value1,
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

std::string readRecordField(std::string_view table, std::string_view field, std::int16_t id) {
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

bool deleteRecord(std::string_view table, std::int16_t id) {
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
