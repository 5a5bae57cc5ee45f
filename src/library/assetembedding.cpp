/*
 * Joins an asset's descriptive fields into one text, and separately packs a float vector into
 * bytes for storage.
 */
#include "library/assetembedding.h"

#include <QStringList>
#include <QtEndian>

namespace tarvel {

QString AssetEmbedding::text(const Asset &asset) {
    QStringList parts;
    // Skips empty values so no stray separator appears: caption "A", no notes and platform "B"
    // give "A. B".
    const auto take = [&parts](const QString &value) {
        if (!value.isEmpty())
            parts.append(value);
    };
    take(asset.aiCaption.value_or(QString()));
    take(asset.notes);
    for (const OptionalText *field : {&asset.aiScreenType, &asset.aiContentSubtype, &asset.aiPlatform,
                                      &asset.aiSurface, &asset.aiColorScheme})
        take(field->value_or(QString()));
    take(asset.aiComponentsCore.join(QStringLiteral(", ")));
    take(asset.aiComponentsFree.join(QStringLiteral(", ")));
    return parts.join(QStringLiteral(". "));
}

QByteArray AssetEmbedding::bytes(const QList<float> &vector) {
    // Left uninitialised because the loop fills each byte: three floats take 12 bytes, at offsets
    // 0, 4 and 8.
    QByteArray stored(vector.size() * qsizetype(sizeof(float)), Qt::Uninitialized);
    for (qsizetype index = 0; index < vector.size(); ++index)
        qToLittleEndian(vector[index], stored.data() + index * qsizetype(sizeof(float)));
    return stored;
}

} // namespace tarvel
