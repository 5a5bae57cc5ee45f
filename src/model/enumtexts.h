#pragma once

#include "platform/json.h"

#include <QLatin1String>
#include <QList>
#include <QString>
#include <QStringView>

#include <array>
#include <cstddef>
#include <optional>

namespace tarvel {

// The texts of an enumeration's cases, listed in case order: the raw value where the case is
// stored, the title where it is shown. Reading is exact: letter case counts, and any other text
// is no case at all, so a stored value never silently turns into a neighbouring one.
template <typename Enum, std::size_t Count> class EnumTexts final {
public:
    constexpr explicit EnumTexts(std::array<const char *, Count> texts)
        : m_texts(texts) {}

    QString text(Enum value) const { return QString::fromLatin1(m_texts.at(std::size_t(value))); }

    std::optional<Enum> parse(QStringView text) const {
        for (std::size_t index = 0; index < Count; ++index) {
            if (text == QLatin1String(m_texts[index]))
                return Enum(index);
        }
        return std::nullopt;
    }

    // Every case, in the order the enumeration lists them.
    QList<Enum> cases() const {
        QList<Enum> all;
        all.reserve(qsizetype(Count));
        for (std::size_t index = 0; index < Count; ++index)
            all.append(Enum(index));
        return all;
    }

    // A required JSON member holding one of the texts; any other text fails, naming the key.
    Enum read(const json::ObjectReader &reader, const QString &key) const {
        return parseOrFail(reader, key, reader.string(key));
    }

    // As `read`, but a missing or null member is no value rather than a failure.
    std::optional<Enum> readOptional(const json::ObjectReader &reader, const QString &key) const {
        const std::optional<QString> found = reader.optionalString(key);
        if (!found)
            return std::nullopt;
        return parseOrFail(reader, key, *found);
    }

private:
    Enum parseOrFail(const json::ObjectReader &reader, const QString &key, const QString &found) const {
        if (const std::optional<Enum> value = parse(found))
            return *value;
        reader.fail(key, QStringLiteral("unknown value \"%1\"").arg(found));
    }

    std::array<const char *, Count> m_texts;
};

} // namespace tarvel
