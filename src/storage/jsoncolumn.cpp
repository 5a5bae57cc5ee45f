/*
 * Writes and reads the JSON arrays kept in list columns. Reading first tries a strict one-pass
 * reader that works directly on the column's bytes; if that declines at any point, its partial
 * result is dropped and the full decoder reads the text from the start. So the fast path may
 * decline whatever it likes, but it must never accept a text and give other values than the full
 * decoder would.
 */
#include "storage/jsoncolumn.h"

#include "platform/json.h"

#include <QJsonArray>

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

namespace tarvel::jsoncolumn {

namespace {

// Reads the JSON this system writes to its list columns: compact, ASCII strings without escapes,
// plain numbers. Whatever else it meets (blanks, escapes, other characters, other value types) it
// declines, and the column goes to the full JSON decoder, whose answer counts. On what it accepts,
// both give the same values; it exists because a library of 100,000 assets holds half a million of
// these texts, and the full decoder builds a document for each.
class CompactJsonReader final {
public:
    // Keeps only a view, so the text must outlive the reader and the views that `string` returns.
    explicit CompactJsonReader(QByteArrayView text)
        : m_text(text) {}

    bool atEnd() const { return m_position == m_text.size(); }

    bool skip(char expected) {
        if (m_position < m_text.size() && m_text[m_position] == expected) {
            ++m_position;
            return true;
        }
        return false;
    }

    // A string of printable ASCII without quotes or backslashes inside, without its quotes.
    std::optional<QByteArrayView> string() {
        const qsizetype start = m_position;
        if (skip('"')) {
            while (m_position < m_text.size()) {
                const char c = m_text[m_position++];
                if (c == '"')
                    return m_text.sliced(start + 1, m_position - start - 2);
                // Bytes of multi-byte UTF-8 characters fail here whether char is signed (below
                // 0x20) or unsigned (above 0x7e).
                if (c < 0x20 || c > 0x7e || c == '\\')
                    break;
            }
        }
        // Going back to the start lets the caller try `number` on the same value after `string`
        // has failed.
        m_position = start;
        return std::nullopt;
    }

    // A number in JSON's own grammar: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
    std::optional<double> number() {
        const qsizetype start = m_position;
        if (std::optional<double> value = numberFrom(start))
            return value;
        m_position = start;
        return std::nullopt;
    }

private:
    std::optional<double> numberFrom(qsizetype start) {
        skip('-');
        // A leading zero stands alone: of "01" only the 0 is read, and the caller then finds a 1
        // where it needs a comma or bracket, and declines.
        if (!skip('0') && !skipDigits())
            return std::nullopt;
        if (skip('.') && !skipDigits())
            return std::nullopt;
        if (skip('e') || skip('E')) {
            if (!skip('+'))
                skip('-');
            if (!skipDigits())
                return std::nullopt;
        }
        double value = 0;
        const char *first = m_text.data() + start;
        const char *last = m_text.data() + m_position;
        // Does not depend on the locale's decimal point. A number out of double's range, such as
        // 1e999, gives an error and is declined.
        const std::from_chars_result parsed = std::from_chars(first, last, value);
        if (parsed.ec != std::errc() || parsed.ptr != last)
            return std::nullopt;
        return value;
    }

    bool skipDigits() {
        const qsizetype start = m_position;
        while (m_position < m_text.size() && m_text[m_position] >= '0' && m_text[m_position] <= '9')
            ++m_position;
        return m_position > start;
    }

    QByteArrayView m_text;
    qsizetype m_position = 0;
};

std::optional<QStringList> readCompactStrings(QByteArrayView utf8, TextInterner &texts) {
    CompactJsonReader reader(utf8);
    if (!reader.skip('['))
        return std::nullopt;
    QStringList values;
    // Only an empty array may close right here. After a comma another string is required, so a
    // trailing comma is declined.
    if (!reader.skip(']')) {
        do {
            const std::optional<QByteArrayView> value = reader.string();
            if (!value)
                return std::nullopt;
            values.append(texts.intern(*value));
        } while (reader.skip(','));
        if (!reader.skip(']'))
            return std::nullopt;
    }
    if (!reader.atEnd())
        return std::nullopt;
    return values;
}

// One scored-tag object: "tag", "score" and "confidence" are required, other members are ignored.
std::optional<ScoredTag> readCompactScoredTag(CompactJsonReader &reader, TextInterner &texts) {
    if (!reader.skip('{'))
        return std::nullopt;
    std::optional<QByteArrayView> tag;
    std::optional<double> score;
    std::optional<QByteArrayView> confidence;
    if (!reader.skip('}')) {
        do {
            const std::optional<QByteArrayView> key = reader.string();
            if (!key || !reader.skip(':'))
                return std::nullopt;
            // A repeated key is left to the full decoder.
            if (*key == "tag") {
                // The first test catches a repeated key, the second stores the value and declines
                // one of the wrong type.
                if (tag || !(tag = reader.string()))
                    return std::nullopt;
            } else if (*key == "score") {
                if (score || !(score = reader.number()))
                    return std::nullopt;
            } else if (*key == "confidence") {
                if (confidence || !(confidence = reader.string()))
                    return std::nullopt;
            } else if (!reader.string() && !reader.number()) {
                // Reached for an unknown key whose value is neither string nor number, such as
                // true, null or a nested object; the full decoder then decides.
                return std::nullopt;
            }
        } while (reader.skip(','));
        if (!reader.skip('}'))
            return std::nullopt;
    }
    // Converting a double beyond float's range to float is undefined behaviour in C++, so such a
    // score must not reach the cast below.
    if (!tag || !score || !confidence || !(std::abs(*score) <= double(std::numeric_limits<float>::max())))
        return std::nullopt;
    // An unknown confidence text declines the whole list, not just this tag.
    const std::optional<TagConfidence> level = tagConfidenceRawValues.parse(texts.intern(*confidence));
    if (!level)
        return std::nullopt;
    return ScoredTag{texts.intern(*tag), float(*score), *level};
}

std::optional<QList<ScoredTag>> readCompactScoredTags(QByteArrayView utf8, TextInterner &texts) {
    CompactJsonReader reader(utf8);
    if (!reader.skip('['))
        return std::nullopt;
    QList<ScoredTag> tags;
    if (!reader.skip(']')) {
        do {
            std::optional<ScoredTag> tag = readCompactScoredTag(reader, texts);
            if (!tag)
                return std::nullopt;
            tags.append(std::move(*tag));
        } while (reader.skip(','));
        if (!reader.skip(']'))
            return std::nullopt;
    }
    if (!reader.atEnd())
        return std::nullopt;
    return tags;
}

} // namespace

QByteArray encodeStrings(const QStringList &values) {
    return json::encodeCompact(QJsonArray::fromStringList(values));
}

QStringList decodeStrings(QByteArrayView utf8, TextInterner &texts) {
    if (std::optional<QStringList> values = readCompactStrings(utf8, texts))
        return std::move(*values);
    const Result<QJsonArray> elements = json::parseArray(utf8.toByteArray());
    if (!elements)
        return {};
    QStringList values;
    values.reserve(elements->size());
    for (const QJsonValue &element : *elements) {
        // One element of another type empties the whole list: ["a",1] reads as no strings, not as
        // "a" alone.
        if (!element.isString())
            return {};
        values.append(element.toString());
    }
    return values;
}

QList<ScoredTag> decodeScoredTags(QByteArrayView utf8, TextInterner &texts) {
    if (std::optional<QList<ScoredTag>> tags = readCompactScoredTags(utf8, texts))
        return std::move(*tags);
    Result<QList<ScoredTag>> tags = ScoredTag::decodeList(utf8.toByteArray());
    // A failed decode gives the same empty list as a stored empty array; callers cannot tell the
    // two apart.
    return tags ? std::move(tags).value() : QList<ScoredTag>();
}

} // namespace tarvel::jsoncolumn
