#pragma once
// Access helpers of the knowledge database, on the connection string held in memory().connString.
// Row ids are as wide as the table's counter; an id of -1 adds a row. Every value reaches SQL as a
// bound parameter; table and field names must belong to the database's fixed schema.

#include "platform/db/Value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qzn::engine {

// Kinds of saveRecordField.
enum : std::int16_t { kKindInt16 = 0, kKindInt32 = 1, kKindText = 2, kKindDate = 3 };

// "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + path + ";Persist Security Info=False;",
// also stored in memory().connString.
std::string buildConnString(const std::string& path);

// Every apostrophe removed, then trimmed of leading and trailing blanks, so that a stored text
// never holds an apostrophe or surrounding blanks.
std::string safeText(std::string_view text);

// A row id from its text (a list's hidden id column, a hidden box, an input of the phrase page):
// a whole number from 1 up to the counter's top; nullopt for empty text, letters, a fraction,
// 0, a negative number (-1 would add a row) or a number past the counter.
std::optional<std::int64_t> rowIdOf(std::string_view text);

// Empty text for Null, otherwise the value as text.
std::string nullToEmpty(const qzn::db::Value& value);

// Sets one field of the row with this id (id -1: of a new row) from safeText(value) converted
// by kind; true when the row was written. An id other than -1 that no row has writes nothing.
bool saveRecordField(std::string_view table, std::int64_t id, std::string_view field, std::string_view value,
                     std::int16_t kind);

// Mode 2 sets field1..field3 (field3 only when it and value3 are non-empty) from safeText of the
// values; a non-empty intField is set to intValue. All or nothing: true when every step succeeded.
bool saveRecord(std::string_view table, std::int64_t id, std::string_view field1, std::string_view value1,
                std::string_view field2, std::string_view value2, std::string_view field3,
                std::string_view value3, std::int16_t mode, std::string_view intField, std::int16_t intValue);

// The field's value as text; empty for Null, empty text, an unknown field or a missing row.
std::string readRecordField(std::string_view table, std::string_view field, std::int64_t id);

// True when one row with this id was found and deleted.
bool deleteRecord(std::string_view table, std::int64_t id);

// The reason the last helper above failed (empty after a success).
const std::string& lastRecordError();

// A database error's description as the seller reads it in a message box: in Chinese, with the
// file, table or column it concerns. A description that is already Chinese stays as it is.
std::string describeDbError(std::string_view error);

} // namespace qzn::engine
