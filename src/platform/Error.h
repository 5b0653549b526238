#pragma once

#include <QString>

#include <optional>
#include <utility>
#include <variant>

namespace vendrel {

// A failure handed back to the caller as a value: the number and description
// that the error log and the operator's messages show.
struct Error
{
    int number = 0;
    QString description;
    int systemError = 0;

    Error() = default;
    Error(int n, QString d, int sys = 0) : number(n), description(std::move(d)), systemError(sys) {}
};

// Success or an Error.
class Status
{
public:
    Status() = default;
    Status(Error e) : m_error(std::move(e)) {}
    static Status success() { return {}; }

    bool ok() const { return !m_error.has_value(); }
    explicit operator bool() const { return ok(); }
    const Error& error() const { return *m_error; }

private:
    std::optional<Error> m_error;
};

// A value or an Error.
template <typename T> class Result
{
public:
    Result(T value) : m_v(std::move(value)) {}
    Result(Error e) : m_v(std::move(e)) {}

    bool ok() const { return std::holds_alternative<T>(m_v); }
    explicit operator bool() const { return ok(); }
    T& value() { return std::get<T>(m_v); }
    const T& value() const { return std::get<T>(m_v); }
    T& operator*() { return value(); }
    const T& operator*() const { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    const Error& error() const { return std::get<Error>(m_v); }
    T valueOr(T fallback) const { return ok() ? value() : std::move(fallback); }
    Status status() const { return ok() ? Status() : Status(error()); }

private:
    std::variant<T, Error> m_v;
};

} // namespace vendrel
