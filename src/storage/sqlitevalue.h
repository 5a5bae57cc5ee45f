#pragma once

#include "model/optionaltext.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <optional>
#include <variant>

namespace tarvel {

// One argument bound to a statement's "?" placeholder. Values reach SQL only this way, never by
// splicing text into a statement. An absent optional binds NULL.
class SqliteValue final {
public:
    using Storage = std::variant<std::nullptr_t, qint64, double, QString, QByteArray>;

    SqliteValue(std::nullptr_t = nullptr)
        : m_storage(nullptr) {}
    SqliteValue(std::nullopt_t)
        : m_storage(nullptr) {}
    SqliteValue(int value)
        : m_storage(qint64(value)) {}
    SqliteValue(qint64 value)
        : m_storage(value) {}
    SqliteValue(bool value)
        : m_storage(qint64(value ? 1 : 0)) {}
    SqliteValue(double value)
        : m_storage(value) {}
    SqliteValue(QString text)
        : m_storage(std::move(text)) {}
    SqliteValue(const char *text)
        : m_storage(QString::fromUtf8(text)) {}
    // Bytes always bind as a BLOB, text always as TEXT.
    SqliteValue(QByteArray bytes)
        : m_storage(std::move(bytes)) {}

    SqliteValue(const OptionalText &text)
        : SqliteValue(text.toOptional()) {}
    template <typename T>
    SqliteValue(const std::optional<T> &value)
        : SqliteValue(value ? SqliteValue(*value) : SqliteValue(nullptr)) {}

    const Storage &storage() const { return m_storage; }
    bool operator==(const SqliteValue &) const = default;

private:
    Storage m_storage;
};

} // namespace tarvel
