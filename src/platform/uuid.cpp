#include "platform/uuid.h"

namespace tarvel {

namespace {
bool isHexDigit(QChar c) {
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
           (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}
} // namespace

Uuid Uuid::create() {
    return Uuid(QUuid::createUuid());
}

std::optional<Uuid> Uuid::parse(QStringView text) {
    // QUuid accepts braces and silently yields the nil id for garbage; we accept only the bare form.
    if (text.size() != 36)
        return std::nullopt;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool dashPosition = i == 8 || i == 13 || i == 18 || i == 23;
        if (dashPosition ? text[i] != QLatin1Char('-') : !isHexDigit(text[i]))
            return std::nullopt;
    }
    return Uuid(QUuid::fromString(text));
}

QString Uuid::toString() const {
    return m_value.toString(QUuid::WithoutBraces).toUpper();
}

std::strong_ordering operator<=>(const Uuid &a, const Uuid &b) {
    const int order = a.m_value.toRfc4122().compare(b.m_value.toRfc4122());
    return order < 0   ? std::strong_ordering::less
           : order > 0 ? std::strong_ordering::greater
                       : std::strong_ordering::equal;
}

size_t qHash(const Uuid &id, size_t seed) noexcept {
    return qHash(id.toQUuid(), seed);
}

} // namespace tarvel
