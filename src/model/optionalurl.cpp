#include "model/optionalurl.h"

#include <QHashFunctions>

namespace tarvel {

namespace {

// The encoded text of `url`, never null, so that it reads as a URL that is there.
QString presentText(const QUrl &url) {
    QString text = url.toString(QUrl::FullyEncoded);
    return text.isNull() ? QStringLiteral("") : text;
}

} // namespace

OptionalUrl::OptionalUrl(const QUrl &url)
    : m_encoded(presentText(url)) {
}

OptionalUrl::OptionalUrl(const std::optional<QUrl> &url)
    : m_encoded(url ? presentText(*url) : QString()) {
}

OptionalUrl OptionalUrl::fromEncodedText(const QString &encoded) {
    OptionalUrl url;
    url.m_encoded = encoded.isNull() ? QStringLiteral("") : encoded;
    return url;
}

QUrl OptionalUrl::value() const {
    return has_value() ? QUrl(m_encoded) : QUrl();
}

std::optional<QUrl> OptionalUrl::toOptional() const {
    return has_value() ? std::optional(value()) : std::nullopt;
}

size_t qHash(const OptionalUrl &url, size_t seed) {
    return qHashMulti(seed, url.has_value(), url.encodedText());
}

} // namespace tarvel
