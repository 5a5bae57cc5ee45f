#pragma once

#include "model/optionaltext.h"

#include <QHashFunctions>
#include <QList>

#include <optional>
#include <type_traits>

namespace tarvel {

// The model's scoped enumerations hash by case, which agrees with comparing them by stored text.
template <typename Enum>
requires std::is_enum_v<Enum> size_t qHash(Enum value, size_t seed = 0)
noexcept {
    return ::qHash(static_cast<std::underlying_type_t<Enum>>(value), seed);
}

// Combines the fields of a record into one hash in field order, so that records that compare equal
// over all their fields hash alike. An optional feeds whether it holds a value and then the value;
// a list feeds its length and then its elements, so that an element moved from one list field to
// the next changes the hash.
class ValueHasher final {
public:
    explicit ValueHasher(size_t seed)
        : m_seed(seed) {}

    template <typename T> ValueHasher &add(const T &value) {
        using ::qHash; // built-in and Qt types; our own types are found through their namespace
        return combine(qHash(value));
    }

    template <typename T> ValueHasher &add(const std::optional<T> &value) { return addOptional(value); }
    // Hashes as the std::optional<QString> it stands for.
    ValueHasher &add(const OptionalText &value) { return addOptional(value); }

    template <typename T> ValueHasher &add(const QList<T> &values) {
        add(values.size());
        for (const T &value : values)
            add(value);
        return *this;
    }

    size_t result() const { return m_seed; }

private:
    template <typename Optional> ValueHasher &addOptional(const Optional &value) {
        add(value.has_value());
        if (value)
            add(*value);
        return *this;
    }

    ValueHasher &combine(size_t hash) {
        m_seed ^= hash + 0x9e3779b9 + (m_seed << 6) + (m_seed >> 2);
        return *this;
    }

    size_t m_seed;
};

template <typename... Fields> size_t hashFields(size_t seed, const Fields &...fields) {
    ValueHasher hasher(seed);
    (hasher.add(fields), ...);
    return hasher.result();
}

} // namespace tarvel
