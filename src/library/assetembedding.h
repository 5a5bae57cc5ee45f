#pragma once

#include "model/asset.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace tarvel {

// What of an asset is embedded for semantic search, and how a vector is stored.
struct AssetEmbedding final {
    AssetEmbedding() = delete;

    // The caption, notes, screen type, content subtype, platform, surface, colour scheme and the two
    // component lists (each joined with ", "), those that are not empty, joined with ". ". Empty when the
    // asset has none of them.
    static QString text(const Asset &asset);
    // The vector as stored in the database and on the asset: the floats one after another, little-endian.
    static QByteArray bytes(const QList<float> &vector);
};

} // namespace tarvel
