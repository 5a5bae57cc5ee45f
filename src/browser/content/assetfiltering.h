#pragma once

#include "browser/content/assetreloadsnapshot.h"
#include "model/asset.h"
#include "model/sidebaritem.h"
#include "platform/uuid.h"

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace tarvel {

class LibraryManager;

// The list computation of one content reload: the selected collection, narrowed by the search text and
// the filter criteria, in display order. Plain computation over values; safe on any thread.
namespace assetfiltering {

enum class SortKey { dateAdded, dateModified };

// The assets of `item`, in the manager's list order. `now` decides the "Recent" cutoff (7 days before).
QList<Asset> baseAssets(const LibraryManager &library, const SidebarItem &item, const QDateTime &now);

// The search, filter and order stages over the snapshot's base list.
QList<Asset> filterReloadSnapshot(const AssetReloadSnapshot &snapshot);

// The name, notes, analysed texts and source title of the asset in one lower-cased text.
QString searchableText(const Asset &asset);

// Whether one of `terms` starts a word of the asset's searchable text; false without terms.
bool assetMatchesSearchTerms(const Asset &asset, const QStringList &terms);

// Newest first; among equal dates the asset that came later in the list comes first.
void sortAssets(QList<Asset> &assets, SortKey key);

// Highest score first; equal scores keep their order.
void sortScoresDescending(QList<QPair<Uuid, float>> &scores);

} // namespace assetfiltering
} // namespace tarvel
