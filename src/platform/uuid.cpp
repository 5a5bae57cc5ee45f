#include "platform/uuid.h"

#include <array>

namespace tarvel {

namespace {

// The value of each ASCII character as a hexadecimal digit, -1 for the others.
constexpr std::array<qint8, 128> hexValues = [] {
    std::array<qint8, 128> values{};
    values.fill(-1);
    for (int digit = 0; digit < 10; ++digit)
        values[size_t('0' + digit)] = qint8(digit);
    for (int digit = 0; digit < 6; ++digit) {
        values[size_t('a' + digit)] = qint8(10 + digit);
        values[size_t('A' + digit)] = qint8(10 + digit);
    }
    return values;
}();

int hexValue(char16_t c) {
    return c < hexValues.size() ? hexValues[c] : -1;
}

// The id written in the bare form: 36 characters, dashes at 8, 13, 18 and 23, hexadecimal digits in
// either case elsewhere. QUuid accepts braces and silently yields the nil id for garbage; we accept
// only the bare form. Read a byte (two digits) at a time, as a library open reads several ids per asset.
template <typename View> std::optional<QUuid> bareUuid(View text) {
    if (text.size() != 36)
        return std::nullopt;
    for (const qsizetype dash : {8, 13, 18, 23}) {
        if (text[dash].unicode() != u'-')
            return std::nullopt;
    }
    // Where each of the 16 bytes' two digits start.
    static constexpr std::array<qsizetype, 16> digitPairs{0,  2,  4,  6,  9,  11, 14, 16,
                                                          19, 21, 24, 26, 28, 30, 32, 34};
    std::array<char, 16> bytes;
    for (size_t i = 0; i < bytes.size(); ++i) {
        const int high = hexValue(text[digitPairs[i]].unicode());
        const int low = hexValue(text[digitPairs[i] + 1].unicode());
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes[i] = char(high << 4 | low);
    }
    return QUuid::fromRfc4122(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
}

} // namespace

Uuid Uuid::create() {
    return Uuid(QUuid::createUuid());
}

std::optional<Uuid> Uuid::parse(QStringView text) {
    if (const std::optional<QUuid> value = bareUuid(text))
        return Uuid(*value);
    return std::nullopt;
}

std::optional<Uuid> Uuid::parse(QLatin1StringView text) {
    if (const std::optional<QUuid> value = bareUuid(text))
        return Uuid(*value);
    return std::nullopt;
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
