#pragma once
// The knowledge database on SQLite, with a small recordset-style API. Statements take their
// values only as bound parameters; the helpers that take table and column names accept only
// the names of the fixed schema (Schema.h). Nothing here throws: failures come back by value.

#include "platform/db/Result.h"
#include "platform/db/Value.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct sqlite3;

namespace qzn::db {

using Fields = std::vector<std::pair<std::string, Value>>;

// The data source of a connection string: the value of its "Data Source" key (keys compare
// case-insensitively), or empty text when it has none.
std::string dataSourceOf(std::string_view connString);
// The file a connection string names: its data source with backslashes read as '/'.
std::string dataSourcePath(std::string_view connString);

// Jet's forms, translated in one place: "select top N ..." becomes "select ... limit N";
// bracketed names ([qzn_rnd]) pass through, SQLite reads them as identifiers.
std::string translateJetSql(std::string_view sql);

// A client-side static snapshot of a statement's rows: the count is known, a cursor steps them.
class Recordset {
public:
    Recordset() = default;
    Recordset(std::vector<std::string> columns, std::vector<std::vector<Value>> rows)
        : m_columns(std::move(columns)), m_rows(std::move(rows)) {}

    const std::vector<std::string>& columns() const { return m_columns; }
    int recordCount() const { return static_cast<int>(m_rows.size()); }
    bool eof() const { return m_pos >= m_rows.size(); }
    void moveFirst() { m_pos = 0; }
    void moveNext() {
        if (m_pos < m_rows.size())
            ++m_pos;
    }

    // Column index by name (ASCII case-insensitive), -1 when absent.
    int columnIndex(std::string_view name) const;
    bool hasField(std::string_view name) const { return columnIndex(name) >= 0; }
    // The current row's field; Null at the end or for an unknown column.
    const Value& field(std::string_view name) const;
    const Value& field(int index) const;
    const std::vector<std::vector<Value>>& rows() const { return m_rows; }

private:
    std::vector<std::string> m_columns;
    std::vector<std::vector<Value>> m_rows;
    std::size_t m_pos = 0;
};

class Database {
public:
    // Opens an existing file for reading and writing; a missing file is a failure, never created.
    static Result<Database> open(const std::string& path);
    // Opens the file named by the connection string's "Data Source" (backslashes read as '/').
    static Result<Database> openConnection(std::string_view connString);
    // Creates the file when missing and the four tables when absent (tests, tools).
    static Result<Database> create(const std::string& path);

    Database(Database&& other) noexcept;
    Database& operator=(Database&& other) noexcept;
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;
    ~Database();

    const std::string& path() const { return m_path; }

    // Runs one statement (Jet forms translated) and returns all its rows.
    Result<Recordset> query(std::string_view sql, std::span<const Value> params = {});
    Result<Recordset> query(std::string_view sql, std::initializer_list<Value> params) {
        return query(sql, std::span<const Value>(params.begin(), params.size()));
    }
    // Runs one statement that returns no rows; the result is the number of rows changed.
    Result<std::int64_t> execute(std::string_view sql, std::span<const Value> params = {});
    Result<std::int64_t> execute(std::string_view sql, std::initializer_list<Value> params) {
        return execute(sql, std::span<const Value>(params.begin(), params.size()));
    }

    // Table helpers; table and column names must belong to the schema.
    Result<std::int64_t> addRow(std::string_view table, const Fields& fields); // the new id
    Result<std::int64_t> updateRow(std::string_view table, std::int64_t id,
                                   const Fields& fields);                    // rows changed
    Result<std::int64_t> deleteRow(std::string_view table, std::int64_t id); // rows deleted
    Result<std::int64_t> rowCount(std::string_view table);
    Result<Recordset> selectRow(std::string_view table, std::int64_t id);

    // Transactions for batch work; begin takes the write lock at once.
    Status begin();
    Status commit();
    Status rollback();
    bool inTransaction() const;

    // Changes whenever data may have changed: writes through this connection or commits by others.
    Result<std::int64_t> changeStamp();

    Status createSchema();
    // Runs a script of our own (the seed file); never for text from outside.
    Status executeScript(const std::string& sql);

private:
    Database(sqlite3* handle, std::string path) : m_db(handle), m_path(std::move(path)) {}
    static Result<Database> openWith(const std::string& path, int flags);
    std::string lastError() const;

    sqlite3* m_db = nullptr;
    std::string m_path;
};

// Rolls back on scope exit unless committed.
class Transaction {
public:
    explicit Transaction(Database& db) : m_db(db), m_status(db.begin()) {}
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    ~Transaction() {
        if (m_status.ok() && !m_done)
            m_db.rollback();
    }
    const Status& status() const { return m_status; }
    Status commit() {
        m_done = true;
        return m_status.ok() ? m_db.commit() : m_status;
    }

private:
    Database& m_db;
    Status m_status;
    bool m_done = false;
};

} // namespace qzn::db
