#pragma once

#include "model/tagconfidence.h"
#include "platform/json.h"
#include "platform/result.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

namespace tarvel {

// A tag text from the vision analysis with its strength and coarse confidence. Assets keep two lists
// of them; the database keeps each list as one JSON array text.
struct ScoredTag {
    QString tag;
    float score = 0;
    TagConfidence confidence = TagConfidence::low;

    QJsonObject toJson() const;
    // All three members are required; throws json::DecodeError naming the key.
    static ScoredTag fromJson(const json::ObjectReader &reader);

    static QJsonArray listToJson(const QList<ScoredTag> &tags);
    // A list as the compact JSON array text the database stores ("[]" when empty).
    static QByteArray encodeList(const QList<ScoredTag> &tags);
    // Fails as a whole when any element does not decode.
    static Result<QList<ScoredTag>> decodeList(const QByteArray &text);

    // Scores compare as floats, so 0.0 equals -0.0.
    bool operator==(const ScoredTag &) const = default;
};

size_t qHash(const ScoredTag &tag, size_t seed = 0) noexcept;

} // namespace tarvel
