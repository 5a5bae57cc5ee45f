#pragma once

#include "model/asset.h"
#include "model/assetlist.h"
#include "model/searchfilter.h"
#include "model/sidebaritem.h"

#include <QDateTime>
#include <QFuture>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace tarvel {

class SearchIndex;

// Everything one reload of the content grid filters, taken on the main thread so that the filtering can
// run on a worker thread without touching the library manager or a view.
struct AssetReloadSnapshot {
    bool hasOpenLibrary = false;
    AssetList assets;        // the base list of `currentItem`
    AssetList libraryAssets; // the library manager's whole list, which `assets` was drawn from
    quint64 libraryRevision = 0; // names `libraryAssets` for what a pass keeps; 0: a list of unknown revision
    // The library manager's search index of `libraryAssets`, ready or on its way; a pass reads it only when
    // it is ready, else (or with none) it makes each text itself.
    QFuture<std::shared_ptr<const SearchIndex>> searchIndex;
    SidebarItem currentItem;
    SearchFilter currentFilter;
    QString currentSearchText; // as typed, not trimmed
    bool isSemanticQuery = false;
    QList<Asset> semanticSearchResults; // best first
    QDateTime now;                      // the date filter's "now"

    // Set when the grid shows this collection, search and filter over the library's list at
    // `libraryRevision` and every change since appended assets or edited some in place, none of the edits
    // moving an asset into the collection or out of it: the base list then begins with the `baseSize`
    // assets that list had, and only the assets after them and the edited ones among those
    // (`editedInShown`) are filtered, for the grid to take in.
    struct ShownList {
        quint64 libraryRevision = 0;
        qsizetype baseSize = 0;
    };
    std::optional<ShownList> appendsToShown;
    QList<Asset> editedInShown; // as they are now
};

} // namespace tarvel
