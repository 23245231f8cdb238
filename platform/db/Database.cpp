#include "platform/db/Database.h"

#include "platform/db/Schema.h"

#include <sqlite3.h>

#include <cctype>
#include <sys/stat.h>

namespace qzn::db {

namespace {

char lowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i]))
            return false;
    return true;
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && isSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

// Reads a keyword at pos (case-insensitive) that must be followed by a blank.
bool takeWord(std::string_view s, std::size_t& pos, std::string_view word) {
    if (s.size() < pos + word.size() + 1 || !equalsNoCase(s.substr(pos, word.size()), word) ||
        !isSpace(s[pos + word.size()]))
        return false;
    pos += word.size();
    while (pos < s.size() && isSpace(s[pos]))
        ++pos;
    return true;
}

const Value kNull;

} // namespace

std::string dataSourceOf(std::string_view connString) {
    std::size_t pos = 0;
    while (pos <= connString.size()) {
        std::size_t end = connString.find(';', pos);
        if (end == std::string_view::npos)
            end = connString.size();
        std::string_view part = connString.substr(pos, end - pos);
        std::size_t eq = part.find('=');
        if (eq != std::string_view::npos && equalsNoCase(trim(part.substr(0, eq)), "Data Source"))
            return std::string(trim(part.substr(eq + 1)));
        pos = end + 1;
    }
    return {};
}

std::string dataSourcePath(std::string_view connString) {
    std::string path = dataSourceOf(connString);
    for (char& c : path)
        if (c == '\\')
            c = '/';
    return path;
}

std::string translateJetSql(std::string_view sql) {
    std::string_view s = trim(sql);
    std::size_t pos = 0;
    if (!takeWord(s, pos, "select"))
        return std::string(sql);
    std::size_t afterSelect = pos;
    if (!takeWord(s, pos, "top"))
        return std::string(sql);
    std::size_t digits = pos;
    while (pos < s.size() && std::isdigit(static_cast<unsigned char>(s[pos])))
        ++pos;
    if (pos == digits || pos >= s.size() || !isSpace(s[pos]))
        return std::string(sql);
    std::string count(s.substr(digits, pos - digits));
    std::string_view rest = trim(s.substr(pos));
    while (!rest.empty() && (rest.back() == ';' || isSpace(rest.back())))
        rest.remove_suffix(1);
    return std::string(s.substr(0, afterSelect)) + std::string(rest) + " limit " + count;
}

int Recordset::columnIndex(std::string_view name) const {
    for (std::size_t i = 0; i < m_columns.size(); ++i)
        if (equalsNoCase(m_columns[i], name))
            return static_cast<int>(i);
    return -1;
}

const Value& Recordset::field(std::string_view name) const {
    return field(columnIndex(name));
}

const Value& Recordset::field(int index) const {
    if (eof() || index < 0 || static_cast<std::size_t>(index) >= m_columns.size())
        return kNull;
    return m_rows[m_pos][static_cast<std::size_t>(index)];
}

Result<Database> Database::openWith(const std::string& path, int flags) {
    if (path.empty())
        return Result<Database>::failure("no database file given");
    sqlite3* handle = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &handle, flags, nullptr);
    if (rc != SQLITE_OK) {
        std::string msg = handle ? sqlite3_errmsg(handle) : sqlite3_errstr(rc);
        sqlite3_close(handle);
        return Result<Database>::failure("cannot open database " + path + ": " + msg);
    }
    sqlite3_busy_timeout(handle, 2000);
    sqlite3_extended_result_codes(handle, 1);
    Database db(handle, path);
    // Reading the schema tells a database from any other file.
    auto probe = db.query("select count(*) from sqlite_master");
    if (!probe)
        return Result<Database>::failure(probe.error());
    return db;
}

Result<Database> Database::open(const std::string& path) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return Result<Database>::failure("the database file does not exist: " + path);
    return openWith(path, SQLITE_OPEN_READWRITE);
}

Result<Database> Database::openConnection(std::string_view connString) {
    std::string path = dataSourcePath(connString);
    if (path.empty())
        return Result<Database>::failure("the connection string names no data source");
    return open(path);
}

Result<Database> Database::create(const std::string& path) {
    auto db = openWith(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    if (!db)
        return db;
    if (Status s = db->createSchema(); !s)
        return Result<Database>(s);
    return db;
}

Database::Database(Database&& other) noexcept : m_db(other.m_db), m_path(std::move(other.m_path)) {
    other.m_db = nullptr;
}

Database& Database::operator=(Database&& other) noexcept {
    if (this != &other) {
        sqlite3_close_v2(m_db);
        m_db = other.m_db;
        m_path = std::move(other.m_path);
        other.m_db = nullptr;
    }
    return *this;
}

Database::~Database() {
    sqlite3_close_v2(m_db);
}

std::string Database::lastError() const {
    return m_db ? sqlite3_errmsg(m_db) : "the database is closed";
}

Result<Recordset> Database::query(std::string_view sqlIn, std::span<const Value> params) {
    if (!m_db)
        return Result<Recordset>::failure("the database is closed");
    std::string sql = translateJetSql(sqlIn);
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(m_db, sql.c_str(), static_cast<int>(sql.size()), &stmt, &tail) != SQLITE_OK)
        return Result<Recordset>::failure(lastError());
    if (!stmt)
        return Result<Recordset>::failure("empty statement");
    // One statement per call: nothing but blanks and semicolons may follow it.
    for (const char* p = tail; p && *p; ++p) {
        if (!isSpace(*p) && *p != ';') {
            sqlite3_finalize(stmt);
            return Result<Recordset>::failure("only one statement may be run at a time");
        }
    }
    if (static_cast<int>(params.size()) != sqlite3_bind_parameter_count(stmt)) {
        sqlite3_finalize(stmt);
        return Result<Recordset>::failure("the statement takes " +
                                          std::to_string(sqlite3_bind_parameter_count(stmt)) +
                                          " parameters, " + std::to_string(params.size()) + " given");
    }
    for (std::size_t i = 0; i < params.size(); ++i) {
        const Value& v = params[i];
        int idx = static_cast<int>(i + 1);
        int rc;
        if (v.isNull())
            rc = sqlite3_bind_null(stmt, idx);
        else if (v.isInteger())
            rc = sqlite3_bind_int64(stmt, idx, v.toInteger());
        else if (v.isReal())
            rc = sqlite3_bind_double(stmt, idx, v.toReal());
        else {
            std::string t = v.toText();
            rc = sqlite3_bind_text(stmt, idx, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
        }
        if (rc != SQLITE_OK) {
            sqlite3_finalize(stmt);
            return Result<Recordset>::failure(lastError());
        }
    }
    int ncol = sqlite3_column_count(stmt);
    std::vector<std::string> columns;
    for (int c = 0; c < ncol; ++c)
        columns.emplace_back(sqlite3_column_name(stmt, c));
    std::vector<std::vector<Value>> rows;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        std::vector<Value> row;
        row.reserve(static_cast<std::size_t>(ncol));
        for (int c = 0; c < ncol; ++c) {
            switch (sqlite3_column_type(stmt, c)) {
            case SQLITE_NULL:
                row.emplace_back();
                break;
            case SQLITE_INTEGER:
                row.emplace_back(static_cast<std::int64_t>(sqlite3_column_int64(stmt, c)));
                break;
            case SQLITE_FLOAT:
                row.emplace_back(sqlite3_column_double(stmt, c));
                break;
            default: {
                auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
                row.emplace_back(
                    std::string(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt, c))));
            }
            }
        }
        rows.push_back(std::move(row));
    }
    if (rc != SQLITE_DONE) {
        std::string err = lastError();
        sqlite3_finalize(stmt);
        return Result<Recordset>::failure(err);
    }
    sqlite3_finalize(stmt);
    return Recordset(std::move(columns), std::move(rows));
}

Result<std::int64_t> Database::execute(std::string_view sql, std::span<const Value> params) {
    auto rs = query(sql, params);
    if (!rs)
        return Result<std::int64_t>(rs.status());
    return static_cast<std::int64_t>(sqlite3_changes(m_db));
}

namespace {

struct Checked {
    const TableDef* table = nullptr;
    std::string error;
};

Checked checkNames(std::string_view table, const Fields* fields) {
    Checked c;
    c.table = findTable(table);
    if (!c.table) {
        c.error = "no such table: " + std::string(table);
        return c;
    }
    if (fields)
        for (const auto& f : *fields)
            if (!findColumn(*c.table, f.first)) {
                c.error = "no such column in " + std::string(c.table->name) + ": " + f.first;
                c.table = nullptr;
                return c;
            }
    return c;
}

} // namespace

Result<std::int64_t> Database::addRow(std::string_view table, const Fields& fields) {
    Checked c = checkNames(table, &fields);
    if (!c.table)
        return Result<std::int64_t>::failure(c.error);
    std::string sql = "INSERT INTO " + quoteIdent(c.table->name);
    std::vector<Value> params;
    if (fields.empty()) {
        sql += " DEFAULT VALUES";
    } else {
        std::string names, marks;
        for (const auto& f : fields) {
            if (!names.empty()) {
                names += ", ";
                marks += ", ";
            }
            names += quoteIdent(findColumn(*c.table, f.first)->name);
            marks += "?";
            params.push_back(f.second);
        }
        sql += " (" + names + ") VALUES (" + marks + ")";
    }
    auto r = execute(sql, params);
    if (!r)
        return r;
    return static_cast<std::int64_t>(sqlite3_last_insert_rowid(m_db));
}

Result<std::int64_t> Database::updateRow(std::string_view table, std::int64_t id, const Fields& fields) {
    Checked c = checkNames(table, &fields);
    if (!c.table)
        return Result<std::int64_t>::failure(c.error);
    if (fields.empty())
        return std::int64_t{0};
    std::string sql = "UPDATE " + quoteIdent(c.table->name) + " SET ";
    std::vector<Value> params;
    for (const auto& f : fields) {
        if (!params.empty())
            sql += ", ";
        sql += quoteIdent(findColumn(*c.table, f.first)->name) + " = ?";
        params.push_back(f.second);
    }
    sql += " WHERE id = ?";
    params.emplace_back(id);
    return execute(sql, params);
}

Result<std::int64_t> Database::deleteRow(std::string_view table, std::int64_t id) {
    Checked c = checkNames(table, nullptr);
    if (!c.table)
        return Result<std::int64_t>::failure(c.error);
    return execute("DELETE FROM " + quoteIdent(c.table->name) + " WHERE id = ?", {Value(id)});
}

Result<std::int64_t> Database::rowCount(std::string_view table) {
    Checked c = checkNames(table, nullptr);
    if (!c.table)
        return Result<std::int64_t>::failure(c.error);
    auto rs = query("SELECT count(*) FROM " + quoteIdent(c.table->name));
    if (!rs)
        return Result<std::int64_t>(rs.status());
    return rs->field(0).toInteger();
}

Result<Recordset> Database::selectRow(std::string_view table, std::int64_t id) {
    Checked c = checkNames(table, nullptr);
    if (!c.table)
        return Result<Recordset>::failure(c.error);
    return query("SELECT * FROM " + quoteIdent(c.table->name) + " WHERE id = ?", {Value(id)});
}

Status Database::begin() {
    return execute("BEGIN IMMEDIATE").status();
}
Status Database::commit() {
    return execute("COMMIT").status();
}
Status Database::rollback() {
    return execute("ROLLBACK").status();
}
bool Database::inTransaction() const {
    return m_db && sqlite3_get_autocommit(m_db) == 0;
}

Result<std::int64_t> Database::changeStamp() {
    auto rs = query("PRAGMA data_version");
    if (!rs)
        return Result<std::int64_t>(rs.status());
    // Commits by other connections move data_version; this connection's own writes move total_changes.
    std::int64_t others = rs->field(0).toInteger();
    std::int64_t own = sqlite3_total_changes64(m_db);
    return (others << 32) ^ own;
}

Status Database::createSchema() {
    return executeScript(schemaSql());
}

Status Database::executeScript(const std::string& sql) {
    if (!m_db)
        return Status::failure("the database is closed");
    char* err = nullptr;
    if (sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        std::string msg = err ? err : lastError();
        sqlite3_free(err);
        return Status::failure(msg);
    }
    return {};
}

} // namespace qzn::db
