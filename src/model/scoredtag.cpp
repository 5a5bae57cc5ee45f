/*
 * Converts scored tags to and from JSON, singly and as lists. `encodeList` compacts what
 * `listToJson` builds; `decodeList` parses the text and reads each element with `fromJson`,
 * turning a thrown decoding error into a failed `Result`.
 */
#include "model/scoredtag.h"

#include "model/valuehasher.h"

#include <cmath>
#include <limits>

namespace tarvel {

QJsonObject ScoredTag::toJson() const {
    json::ObjectWriter writer;
    writer.set(QStringLiteral("tag"), tag);
    // Widening a float to double is exact, so narrowing it again on reading gives back the same
    // score.
    writer.set(QStringLiteral("score"), double(score));
    writer.set(QStringLiteral("confidence"), tagConfidenceRawValues.text(confidence));
    return writer.object();
}

ScoredTag ScoredTag::fromJson(const json::ObjectReader &reader) {
    ScoredTag scored;
    scored.tag = reader.string(QStringLiteral("tag"));
    const double score = reader.number(QStringLiteral("score"));
    // Written as a negated `<=` so that a NaN, which fails every comparison, is refused as well. A
    // score of 1e39 is refused too, as the largest float is about 3.4e38 and converting a value
    // beyond the range is undefined.
    if (!(std::abs(score) <= double(std::numeric_limits<float>::max())))
        reader.fail(QStringLiteral("score"), QStringLiteral("number does not fit a 32-bit float"));
    scored.score = float(score);
    scored.confidence = tagConfidenceRawValues.read(reader, QStringLiteral("confidence"));
    return scored;
}

QJsonArray ScoredTag::listToJson(const QList<ScoredTag> &tags) {
    QJsonArray elements;
    for (const ScoredTag &tag : tags)
        elements.append(tag.toJson());
    return elements;
}

QByteArray ScoredTag::encodeList(const QList<ScoredTag> &tags) {
    return json::encodeCompact(listToJson(tags));
}

Result<QList<ScoredTag>> ScoredTag::decodeList(const QByteArray &text) {
    const Result<QJsonArray> elements = json::parseArray(text);
    if (!elements)
        return Error{elements.error()};
    return json::catchDecodeError<QList<ScoredTag>>([&] {
        QList<ScoredTag> tags;
        tags.reserve(elements->size());
        for (qsizetype i = 0; i < elements->size(); ++i) {
            // The third element gets the path "[2]", which the reader below also receives so that
            // its errors can tell which element failed.
            const QString elementPath = QLatin1Char('[') + QString::number(i) + QLatin1Char(']');
            // Checked here because `toObject` turns a non-object into an empty object, and the
            // error would then speak of a missing member.
            if (!elements->at(i).isObject())
                throw json::DecodeError(elementPath, QStringLiteral("expected an object"));
            tags.append(fromJson(json::ObjectReader(elements->at(i).toObject(), elementPath)));
        }
        return tags;
    });
}

size_t qHash(const ScoredTag &tag, size_t seed) noexcept {
    // Qt hashes a float zero by value, so -0.0 hashes as 0.0, in keeping with equality.
    return hashFields(seed, tag.tag, tag.score, tag.confidence);
}

} // namespace tarvel
