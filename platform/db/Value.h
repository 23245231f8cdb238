#pragma once
// One field value of a row: Null, an integer, a real or text (UTF-8).

#include <cstdint>
#include <string>
#include <variant>

namespace qzn::db {

class Value {
public:
    Value() = default; // Null
    Value(std::nullptr_t) {}
    Value(int v) : m_v(std::int64_t{v}) {}
    Value(std::int64_t v) : m_v(v) {}
    Value(double v) : m_v(v) {}
    Value(std::string v) : m_v(std::move(v)) {}
    Value(const char* v) : m_v(std::string(v)) {}

    bool isNull() const { return std::holds_alternative<std::monostate>(m_v); }
    bool isInteger() const { return std::holds_alternative<std::int64_t>(m_v); }
    bool isReal() const { return std::holds_alternative<double>(m_v); }
    bool isText() const { return std::holds_alternative<std::string>(m_v); }

    // Text form: Null gives empty text, numbers their decimal form.
    std::string toText() const;
    // Integer form: text is parsed when it is a whole number, else 0; reals are truncated.
    std::int64_t toInteger() const;
    double toReal() const;

    bool operator==(const Value& other) const = default;

private:
    std::variant<std::monostate, std::int64_t, double, std::string> m_v;
};

} // namespace qzn::db
