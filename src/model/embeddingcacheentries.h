#pragma once

#include "model/asset.h"
#include "model/assetlist.h"
#include "platform/uuid.h"

#include <QByteArray>
#include <QList>

#include <span>
#include <utility>

namespace tarvel {

// What the embedding cache is filled with: the id and the embedding bytes of every asset that has an
// embedding and is not in the trash, in list order. Each array shares the asset's own bytes (implicit
// sharing), so the cache holds no second copy of a vector.
QList<std::pair<Uuid, QByteArray>> embeddingCacheEntries(const AssetList &assets);
// Appends those of `assets` to `entries`: a gathering takes a list a chunk at a time.
void appendEmbeddingCacheEntries(std::span<const Asset> assets, QList<std::pair<Uuid, QByteArray>> &entries);

} // namespace tarvel
