#pragma once

#include <QString>

#include <optional>

namespace tarvel {

// An optional text in the 24 bytes of a QString, where a std::optional<QString> takes 32: an asset
// holds about a dozen optional texts, and a library of 100,000 assets keeps them all in memory.
//
// It reads like the std::optional<QString> it stands for. No text is held as a null QString; a text
// that is there is never null: a null QString put in is kept as an empty one, so "there but empty"
// (an empty text in the database) stays apart from "not there" (NULL) as it does in a std::optional.
class OptionalText final {
public:
    OptionalText() = default;
    OptionalText(std::nullopt_t) {}
    OptionalText(QString text)
        : m_text(presentText(std::move(text))) {}
    OptionalText(std::optional<QString> text)
        : m_text(text ? presentText(std::move(*text)) : QString()) {}
    // UTF-8, as a std::optional<QString> takes it.
    OptionalText(const char *text)
        : OptionalText(QString::fromUtf8(text)) {}

    bool has_value() const { return !m_text.isNull(); }
    explicit operator bool() const { return has_value(); }
    const QString &operator*() const { return m_text; }
    const QString *operator->() const { return &m_text; }
    // Throws std::bad_optional_access when there is no text, as std::optional does.
    const QString &value() const;
    QString value_or(const QString &fallback) const { return has_value() ? m_text : fallback; }
    void reset() { m_text = QString(); }

    std::optional<QString> toOptional() const { return has_value() ? std::optional(m_text) : std::nullopt; }
    operator std::optional<QString>() const { return toOptional(); }

    // QString takes a null text for equal to an empty one: "no text" and "the empty text" are told
    // apart by `has_value` first.
    bool operator==(const OptionalText &other) const {
        return has_value() == other.has_value() && m_text == other.m_text;
    }
    friend bool operator==(const OptionalText &held, std::nullopt_t) { return !held.has_value(); }
    // Without these the comparison with a std::optional or a QString would go through
    // std::optional's own templates or be ambiguous between the conversions.
    friend bool operator==(const OptionalText &held, const std::optional<QString> &text) {
        return held == OptionalText(text);
    }
    friend bool operator==(const OptionalText &held, const QString &text) {
        return held.has_value() && held.m_text == text;
    }

private:
    static QString presentText(QString text) { return text.isNull() ? QStringLiteral("") : std::move(text); }

    QString m_text; // null: no text
};

size_t qHash(const OptionalText &text, size_t seed = 0);

} // namespace tarvel

Q_DECLARE_TYPEINFO(tarvel::OptionalText, Q_RELOCATABLE_TYPE);
