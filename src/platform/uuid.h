#pragma once

#include <QMetaType>
#include <QString>
#include <QUuid>

#include <compare>
#include <functional>
#include <optional>

namespace tarvel {

// A 128-bit identifier. Parsing is strict: anything but 8-4-4-4-12 hexadecimal digits (either case)
// is no id at all, never a nil id. Written everywhere as 36 upper-case characters.
class Uuid final {
public:
    Uuid() = default; // the nil id

    static Uuid create();
    // The id written in the bare form (36 characters, either case); none for anything else.
    static std::optional<Uuid> parse(QStringView text);
    static std::optional<Uuid> parse(QLatin1StringView text); // stored bytes, without widening them first
    static Uuid fromQUuid(const QUuid &value) { return Uuid(value); }

    bool isNull() const { return m_value.isNull(); }
    QString toString() const; // upper case, 36 characters, no braces
    QUuid toQUuid() const { return m_value; }

    friend bool operator==(const Uuid &, const Uuid &) = default;
    friend std::strong_ordering operator<=>(const Uuid &a, const Uuid &b);

private:
    explicit Uuid(const QUuid &value)
        : m_value(value) {}
    QUuid m_value;
};

size_t qHash(const Uuid &id, size_t seed = 0) noexcept;

} // namespace tarvel

template <> struct std::hash<tarvel::Uuid> {
    size_t operator()(const tarvel::Uuid &id) const noexcept { return tarvel::qHash(id); }
};

Q_DECLARE_METATYPE(tarvel::Uuid)
