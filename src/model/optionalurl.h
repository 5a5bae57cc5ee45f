#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace tarvel {

// An optional URL held as its fully encoded text and parsed when it is asked for. A QUrl keeps each
// of its parts in an allocation of its own (some 400 bytes in five allocations for a web address);
// an asset list of 100,000 captures holds one address each and rarely looks at one, so the list
// keeps the text (which the loader shares from its text blocks) and a reader gets a QUrl made from it.
//
// It reads like the std::optional<QUrl> it stands for: empty or a URL, `*` and `value()` give the
// QUrl, and it converts from and to std::optional<QUrl>. Two hold the same URL when their encoded
// texts are equal, which is when QUrl compares their parts equal. An invalid QUrl is held as the empty
// URL: its encoded text is empty, which is also what the database stores for it.
class OptionalUrl final {
public:
    OptionalUrl() = default;
    OptionalUrl(std::nullopt_t) {}
    OptionalUrl(const QUrl &url);
    OptionalUrl(const std::optional<QUrl> &url);

    // A URL from text that is already its fully encoded form (as `encodedText()` gives it); the
    // caller has checked that, so the text is kept as it is, shared.
    static OptionalUrl fromEncodedText(const QString &encoded);

    bool has_value() const { return !m_encoded.isNull(); }
    explicit operator bool() const { return has_value(); }
    QUrl operator*() const { return value(); }
    // The URL, parsed from the text; the empty URL when there is none.
    QUrl value() const;
    std::optional<QUrl> toOptional() const;
    operator std::optional<QUrl>() const { return toOptional(); }
    // The fully encoded text (QUrl::FullyEncoded); a null text when there is none.
    const QString &encodedText() const { return m_encoded; }

    // QString takes a null text for equal to an empty one: "no URL" and "the empty URL" are told
    // apart by `has_value` first.
    bool operator==(const OptionalUrl &other) const {
        return has_value() == other.has_value() && m_encoded == other.m_encoded;
    }
    // Without these the comparison with a std::optional would go through std::optional's own
    // templates, which take an empty one for different from anything.
    friend bool operator==(const OptionalUrl &held, const std::optional<QUrl> &url) {
        return held == OptionalUrl(url);
    }
    friend bool operator==(const OptionalUrl &held, const QUrl &url) { return held == OptionalUrl(url); }

private:
    QString m_encoded; // null: no URL
};

size_t qHash(const OptionalUrl &url, size_t seed = 0);

} // namespace tarvel

Q_DECLARE_TYPEINFO(tarvel::OptionalUrl, Q_RELOCATABLE_TYPE);
