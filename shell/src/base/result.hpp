#pragma once
// A small result value for the shell's logic: a value, or the user's (Portuguese) message.

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace brisel {

/// A failure that carries the message the page or the log shows.
struct Failure {
    std::string message;
};

template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : m_value{std::move(value)} {}
    Result(Failure failure) : m_value{std::move(failure)} {}

    [[nodiscard]] bool ok() const { return std::holds_alternative<T>(m_value); }
    [[nodiscard]] T& value() { return std::get<T>(m_value); }
    [[nodiscard]] const T& value() const { return std::get<T>(m_value); }
    [[nodiscard]] const std::string& error() const { return std::get<Failure>(m_value).message; }
    /// The failure, to hand on as the result of a caller of another type.
    [[nodiscard]] const Failure& failure() const { return std::get<Failure>(m_value); }

private:
    std::variant<T, Failure> m_value;
};

/// Success or a message, for operations that return nothing.
class [[nodiscard]] Status {
public:
    Status() = default;
    Status(Failure failure) : m_error{std::move(failure.message)} {}

    [[nodiscard]] bool ok() const { return !m_error.has_value(); }
    [[nodiscard]] const std::string& error() const { return *m_error; }

private:
    std::optional<std::string> m_error;
};

} // namespace brisel
