/*
 * Turns asset ids into a compact JSON array of strings for a drag, and back into ids. read checks
 * the format and hands the bytes to decode, which takes the whole payload or nothing.
 */
#include "browser/grid/assetidsmime.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMimeData>

namespace tarvel {

QByteArray AssetIDsMime::encode(const QList<Uuid> &ids) {
    QJsonArray array;
    for (const Uuid &id : ids)
        array.append(id.toString());
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

// An empty array is valid and gives an empty list, which is not the same as none.
std::optional<QList<Uuid>> AssetIDsMime::decode(const QByteArray &payload) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(payload, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    QList<Uuid> ids;
    for (const QJsonValue &value : document.array()) {
        // A number or null in the array counts as a bad id and refuses the whole payload.
        const std::optional<Uuid> id = value.isString() ? Uuid::parse(value.toString()) : std::nullopt;
        if (!id)
            return std::nullopt;
        ids.append(*id);
    }
    return ids;
}

std::optional<QList<Uuid>> AssetIDsMime::read(const QMimeData *data) {
    if (!data || !data->hasFormat(format))
        return std::nullopt;
    return decode(data->data(format));
}

} // namespace tarvel
