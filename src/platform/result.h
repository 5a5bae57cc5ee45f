#pragma once

#include <QString>

#include <utility>
#include <variant>

namespace tarvel {

// The failure side of a Result: a message meant for a console line or the user.
struct Error {
    QString message;
    bool operator==(const Error &) const = default;
};

// A value or the reason there is none; errors are values, not a bool and an out-parameter.
template <typename T> class [[nodiscard]] Result final {
public:
    Result(T value)
        : m_state(std::in_place_index<0>, std::move(value)) {}
    Result(Error error)
        : m_state(std::in_place_index<1>, std::move(error)) {}

    static Result failure(QString message) { return Result(Error{std::move(message)}); }

    bool ok() const { return m_state.index() == 0; }
    explicit operator bool() const { return ok(); }

    const T &value() const & { return std::get<0>(m_state); }
    T &value() & { return std::get<0>(m_state); }
    T &&value() && { return std::get<0>(std::move(m_state)); }
    const T &operator*() const & { return value(); }
    T &operator*() & { return value(); }
    const T *operator->() const { return &value(); }
    T *operator->() { return &value(); }

    const QString &error() const { return std::get<1>(m_state).message; }

private:
    std::variant<T, Error> m_state;
};

// Success without a value.
struct Ok {
    bool operator==(const Ok &) const = default;
};
using VoidResult = Result<Ok>;

inline VoidResult success() {
    return Ok{};
}

} // namespace tarvel
