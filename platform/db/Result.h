/*
 * Status carries success or an error description, and Result<T> carries either a value or that
 * description. Because a Result converts to and from a Status, a failure can pass up through
 * callers that return either type.
 */
#pragma once
// Failures come back by value: a Status or a Result that carries the error's description.

#include <optional>
#include <string>
#include <utility>

namespace qzn::db {

class Status {
public:
    Status() = default;
    static Status failure(std::string error) {
        Status s;
        s.m_ok = false;
        s.m_error = std::move(error);
        return s;
    }
    bool ok() const { return m_ok; }
    explicit operator bool() const { return m_ok; }
    const std::string& error() const { return m_error; }

private:
    bool m_ok = true;
    std::string m_error;
};

template <class T> class Result {
public:
    Result(T value) : m_value(std::move(value)) {}
    // A Status that reports success still makes a failed Result with the error "no value", because
    // there is no T to hold; ok() depends only on whether a value is present.
    Result(Status failed) : m_error(failed.ok() ? std::string("no value") : failed.error()) {}
    static Result failure(std::string error) { return Result(Status::failure(std::move(error))); }

    bool ok() const { return m_value.has_value(); }
    explicit operator bool() const { return ok(); }
    const std::string& error() const { return m_error; }
    // Call these accessors only after ok() is true, since they read the optional without checking
    // it.
    T& value() { return *m_value; }
    const T& value() const { return *m_value; }
    T& operator*() { return *m_value; }
    const T& operator*() const { return *m_value; }
    T* operator->() { return &*m_value; }
    const T* operator->() const { return &*m_value; }
    Status status() const { return ok() ? Status() : Status::failure(m_error); }

private:
    std::optional<T> m_value;
    std::string m_error;
};

} // namespace qzn::db
