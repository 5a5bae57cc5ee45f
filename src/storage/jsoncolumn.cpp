#include "storage/jsoncolumn.h"

#include "platform/json.h"

#include <QJsonArray>

namespace tarvel::jsoncolumn {

namespace {
// Most list columns of a library hold the empty list; skipping the parser for them keeps a library
// open fast.
bool isEmptyArrayText(QByteArrayView utf8) {
    return utf8 == QByteArrayView("[]");
}
} // namespace

QByteArray encodeStrings(const QStringList &values) {
    return json::encodeCompact(QJsonArray::fromStringList(values));
}

QStringList decodeStrings(QByteArrayView utf8) {
    if (isEmptyArrayText(utf8))
        return {};
    const Result<QJsonArray> elements = json::parseArray(utf8.toByteArray());
    if (!elements)
        return {};
    QStringList values;
    values.reserve(elements->size());
    for (const QJsonValue &element : *elements) {
        if (!element.isString())
            return {};
        values.append(element.toString());
    }
    return values;
}

QList<ScoredTag> decodeScoredTags(QByteArrayView utf8) {
    if (isEmptyArrayText(utf8))
        return {};
    Result<QList<ScoredTag>> tags = ScoredTag::decodeList(utf8.toByteArray());
    return tags ? std::move(tags).value() : QList<ScoredTag>();
}

} // namespace tarvel::jsoncolumn
