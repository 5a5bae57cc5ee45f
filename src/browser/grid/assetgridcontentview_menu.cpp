// The grid's context menu and what its items do. The menu is built anew for every right click from the
// library's state at that moment; each action looks its assets up again when it runs.
#include "browser/grid/assetgridcontentview.h"

#include "browser/grid/assetgridview.h"
#include "browser/grid/desktopservices.h"
#include "browser/grid/gridsymbols.h"
#include "browser/grid/picturecopy.h"
#include "design/tokencolors.h"
#include "library/assetlookup.h"
#include "library/importextensions.h"
#include "library/librarymanager.h"
#include "library/soundplayer.h"
#include "platform/whendone.h"

#include <QFileInfo>
#include <QMenu>
#include <QPainter>

namespace tarvel {
namespace {

// Scans the whole list and returns a copy, which stays valid when the library changes later. For
// many ids at once, favoriteFlags() avoids a scan for each.
std::optional<Asset> findAsset(const LibraryManager &library, const Uuid &id) {
    for (const AssetList all = library.assets.get(); const Asset &asset : all) {
        if (asset.id == id)
            return asset;
    }
    return std::nullopt;
}

// A name from the library as a menu title: "&" would otherwise become a mnemonic.
QString menuTitle(const QString &name) {
    // A folder named "R&D" becomes "R&&D", which the menu shows as "R&D".
    QString escaped = name;
    return escaped.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

QIcon tagDot(TagColor color) {
    // Drawn with 16 pixels for 8 logical units, so the dot stays sharp on high-density screens.
    QPixmap dot(QSize(8, 8) * 2);
    dot.setDevicePixelRatio(2);
    dot.fill(Qt::transparent);
    QPainter painter(&dot);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colors::tagColor(color).resolve());
    painter.drawEllipse(QRectF(0, 0, 8, 8));
    return QIcon(dot);
}

// Whether each asset with one of these ids is a favourite, found in one pass over the library's list:
// a table of every asset's flag took tens of milliseconds per click in a large library.
QHash<Uuid, bool> favoriteFlags(const LibraryManager &library, const QList<Uuid> &ids) {
    // The list is kept in a local because the positions refer to exactly this state of it. Ids
    // that the library lacks get no entry, and an id given twice gets one.
    const AssetList assets = library.assets.get();
    QHash<Uuid, bool> flags;
    for (const qsizetype position : positionsOfAssets(assets, ids))
        flags.insert(assets[position].id, assets[position].isFavorite);
    return flags;
}

// An id that names no asset counts as no favourite.
bool allAreFavorites(const QHash<Uuid, bool> &flags, const QList<Uuid> &ids) {
    // One asset that is no favourite is enough for false, so a mixed selection is offered "Add to
    // Favorites".
    return std::all_of(ids.cbegin(), ids.cend(), [&](const Uuid &id) { return flags.value(id, false); });
}

// One queued or running asset is enough for true. The states are fetched once, so all ids are
// judged against the same moment.
bool isBeingAnalysed(const LibraryManager &library, const QList<Uuid> &ids) {
    const QHash<Uuid, AssetProcessingState> states = library.visionQueue().processingStates().get();
    return std::any_of(ids.cbegin(), ids.cend(), [&](const Uuid &id) {
        const AssetProcessingState::Kind kind = states.value(id).kind();
        return kind == AssetProcessingState::Kind::queued || kind == AssetProcessingState::Kind::processing;
    });
}

} // namespace

// Builds the items for a fixed list of ids: every action captures that list, so it works on the
// assets the menu was opened for even if the selection changes meanwhile. The first asset stands
// for all of them where a single state has to be shown, namely the tag check marks and the choice
// between trash and restore. An empty menu tells the caller that there is nothing to show.
std::unique_ptr<QMenu> AssetGridContentView::makeContextMenu(const QList<Uuid> &assetIDs, bool fromGrid,
                                                             std::function<void(const Uuid &)> openPreviewAction) {
    auto menu = std::make_unique<QMenu>();
    if (assetIDs.isEmpty())
        return menu;
    LibraryManager &library = services().library;
    const std::optional<Asset> reference = findAsset(library, assetIDs.first());
    if (!reference)
        return menu;
    QPointer<AssetGridContentView> self(this);
    // Each action holds the grid weakly: a menu outliving the grid does nothing.
    const auto on = [self, assetIDs](void (AssetGridContentView::*action)(const QList<Uuid> &)) {
        // Captures the ids by value, since the caller's list may be gone when the item is clicked.
        return [self, assetIDs, action] {
            if (self)
                (self->*action)(assetIDs);
        };
    };

    QAction *preview = menu->addAction(QStringLiteral("Open Preview"));
    // The same key that keyPressEvent() answers, so the menu and the grid must be changed
    // together.
    preview->setShortcut(QKeySequence(Qt::Key_Space));
    if (openPreviewAction) {
        // The caller's own preview replaces the grid's. This action captures no grid pointer, so
        // what the callback holds is the caller's concern. The menu is the connection's context,
        // so the connection ends with it.
        connect(preview, &QAction::triggered, menu.get(), [openPreviewAction, first = assetIDs.first()] {
            openPreviewAction(first);
        });
    } else {
        // Stays greyed out when nothing answers the request, as the signal would then have no
        // effect.
        preview->setEnabled(m_gridView.answersPreviewRequests());
        connect(preview, &QAction::triggered, menu.get(), on(&AssetGridContentView::openPreview));
    }
    if (fromGrid) {
        QAction *similar = menu->addAction(QStringLiteral("Explore similar"));
        similar->setEnabled(m_gridView.answersSimilarRequests());
        connect(similar, &QAction::triggered, menu.get(), on(&AssetGridContentView::openGraphPreview));
    }
    menu->addSeparator();
    connect(menu->addAction(QStringLiteral("Show in File Manager")), &QAction::triggered, menu.get(),
            on(&AssetGridContentView::showInFileManager));
    connect(menu->addAction(QStringLiteral("Open with Default App")), &QAction::triggered, menu.get(),
            on(&AssetGridContentView::openWithDefaultApp));
    menu->addSeparator();
    // Used for the title only. toggleFavorite() works out the direction again from the flags at
    // the moment of the click.
    const bool favorites = allAreFavorites(favoriteFlags(library, assetIDs), assetIDs);
    connect(menu->addAction(favorites ? QStringLiteral("Remove from Favorites")
                                      : QStringLiteral("Add to Favorites")),
            &QAction::triggered, menu.get(), on(&AssetGridContentView::toggleFavorite));
    QAction *copy = menu->addAction(QStringLiteral("Copy to Clipboard"));
    copy->setShortcut(QKeySequence::Copy);
    connect(copy, &QAction::triggered, menu.get(), on(&AssetGridContentView::copyToClipboard));
    menu->addSeparator();

    QMenu *folders = menu->addMenu(QStringLiteral("Move to Folder"));
    const std::optional<Uuid> shownFolder = currentFolderID();
    // Only a shown folder can be left, so the item and its separator are missing in other views.
    if (shownFolder) {
        connect(folders->addAction(QStringLiteral("Remove from Folder")), &QAction::triggered, menu.get(),
                [self, assetIDs] {
                    if (self)
                        self->moveToFolder(assetIDs, std::nullopt);
                });
        folders->addSeparator();
    }
    const QIcon folderIcon(gridSymbol(QStringLiteral("folder.fill"), 16, colors::contentSubtle().resolve(), 2));
    for (const Folder &folder : library.folders.get()) {
        QAction *item = folders->addAction(folderIcon, menuTitle(folder.name));
        // Moving to the folder already shown would do nothing. With no shown folder the comparison
        // with an empty optional is always unequal, and all folders stay enabled.
        item->setEnabled(folder.id != shownFolder);
        connect(item, &QAction::triggered, menu.get(), [self, assetIDs, id = folder.id] {
            if (self)
                self->moveToFolder(assetIDs, id);
        });
    }

    const QList<Tag> tags = library.tags.get();
    // Without tags the whole submenu is left out, so no empty one appears.
    if (!tags.isEmpty()) {
        QMenu *tagMenu = menu->addMenu(QStringLiteral("Tags"));
        for (const Tag &tag : tags) {
            QAction *item = tagMenu->addAction(tagDot(tag.color), menuTitle(tag.name));
            item->setCheckable(true);
            // The check mark shows the first asset's state alone. toggleTag() takes its direction
            // from the same asset, so a checked tag is removed from all and an unchecked one is
            // added to all.
            item->setChecked(reference->tagIDs.contains(tag.id));
            connect(item, &QAction::triggered, menu.get(), [self, assetIDs, id = tag.id] {
                if (self)
                    self->toggleTag(assetIDs, id);
            });
        }
    }
    menu->addSeparator();

    // While even one of the assets is queued or processing, a disabled item takes the place of the
    // refresh, so the menu cannot ask for the same work again.
    if (isBeingAnalysed(library, assetIDs)) {
        menu->addAction(QStringLiteral("Processing..."))->setEnabled(false);
    } else {
        const QString title = assetIDs.size() == 1
                                  ? QStringLiteral("Refresh AI Tags")
                                  : QStringLiteral("Refresh AI Tags (%1 items)").arg(assetIDs.size());
        connect(menu->addAction(title), &QAction::triggered, menu.get(), on(&AssetGridContentView::regenerateAITags));
    }
    menu->addSeparator();

    // Decided by the first asset even if the list is mixed. Trashing and restoring filter out
    // assets that would not change, so a mixed list does no harm to the others in these two
    // actions.
    if (reference->isInTrash) {
        connect(menu->addAction(QStringLiteral("Restore from Trash")), &QAction::triggered, menu.get(),
                on(&AssetGridContentView::restoreFromTrash));
        connect(menu->addAction(QStringLiteral("Delete Permanently")), &QAction::triggered, menu.get(),
                on(&AssetGridContentView::deletePermanently));
    } else {
        QAction *trash = menu->addAction(QStringLiteral("Move to Trash"));
        // The key that keyPressEvent() handles through deleteSelection(), which ends in the same
        // moveToTrash().
        trash->setShortcut(QKeySequence(Qt::Key_Delete));
        connect(trash, &QAction::triggered, menu.get(), on(&AssetGridContentView::moveToTrash));
    }
    return menu;
}

// ---- Actions ----

namespace {

// The files of the assets that exist, in order, each inside the open library's Assets folder.
QList<std::pair<Asset, QUrl>> assetFiles(const LibraryManager &library, const QList<Uuid> &ids) {
    // Ids that name no asset and assets without a file URL are left out, so the result can be
    // shorter than the list or empty. Each file keeps its asset beside it, as copying needs both.
    QList<std::pair<Asset, QUrl>> files;
    for (const Uuid &id : ids) {
        const std::optional<Asset> asset = findAsset(library, id);
        if (!asset)
            continue;
        if (const std::optional<QUrl> file = library.assetFileURL(*asset))
            files.append({*asset, *file});
    }
    return files;
}

} // namespace

void AssetGridContentView::openPreview(const QList<Uuid> &assetIDs) {
    if (!assetIDs.isEmpty())
        emit m_gridView.gridDidRequestPreview(assetIDs.first());
}

void AssetGridContentView::openGraphPreview(const QList<Uuid> &assetIDs) {
    if (!assetIDs.isEmpty())
        emit m_gridView.gridDidRequestSimilar(assetIDs.first());
}

// All files go to the desktop in one request instead of one for each asset, and no request is made
// when none has a file.
void AssetGridContentView::showInFileManager(const QList<Uuid> &assetIDs) {
    QList<QUrl> urls;
    for (const auto &[asset, file] : assetFiles(services().library, assetIDs))
        urls.append(file);
    if (!urls.isEmpty())
        services().desktop.revealFiles(urls);
}

void AssetGridContentView::openWithDefaultApp(const QList<Uuid> &assetIDs) {
    for (const auto &[asset, file] : assetFiles(services().library, assetIDs)) {
        // Only media files are handed to the desktop: a stored file of another kind could run as a program.
        if (ImportExtensions::supported().contains(QFileInfo(file.toLocalFile()).suffix().toLower()))
            services().desktop.openFile(file);
    }
}

// Gives all assets the same state instead of flipping each: with A a favourite and B not, only B
// is toggled and both end as favourites; if both are, both are toggled off.
void AssetGridContentView::toggleFavorite(const QList<Uuid> &assetIDs) {
    LibraryManager &library = services().library;
    QHash<Uuid, bool> flags = favoriteFlags(library, assetIDs);
    const bool makeFavorite = !allAreFavorites(flags, assetIDs);
    for (const Uuid &id : assetIDs) {
        // Taken out, so that an id given twice is toggled once.
        const auto flag = flags.constFind(id);
        // Either the library has no such asset, or the id came up earlier in the list and its
        // entry was taken out.
        if (flag == flags.cend())
            continue;
        const bool isFavorite = *flag;
        // The flag is copied before this line because erasing the entry invalidates the iterator.
        flags.erase(flag);
        // The library can only flip the flag, so assets already in the wanted state have to be
        // skipped.
        if (isFavorite != makeFavorite)
            library.toggleFavorite(id);
    }
    // Told once after the loop, so a large selection causes one refresh and not one for each
    // asset.
    library.notifyAssetsDidChange(false);
}

void AssetGridContentView::copyToClipboard(const QList<Uuid> &assetIDs) {
    QList<PictureCopy::File> files;
    for (const auto &[asset, file] : assetFiles(services().library, assetIDs))
        files.append(PictureCopy::fileOf(asset, file));
    // Called with an empty list too, when none of the assets has a file.
    m_pictureCopy->copy(files);
}

// What happens depends on the shown folder and the target. Outside a folder, a target adds the
// assets to it and no target changes nothing. Inside one, no target takes them out, and another
// folder moves them from the shown one. The set drops duplicate ids.
void AssetGridContentView::moveToFolder(const QList<Uuid> &assetIDs, const std::optional<Uuid> &folderID) {
    LibraryManager &library = services().library;
    const QSet<Uuid> ids(assetIDs.cbegin(), assetIDs.cend());
    const std::optional<Uuid> shown = currentFolderID();
    if (!shown) {
        if (folderID)
            library.addAssetsToFolder(ids, *folderID);
    } else if (!folderID) {
        library.removeAssetsFromFolder(ids, *shown);
    } else if (*folderID == *shown) {
        // Source and target are the same, so it leaves without even the notification that the
        // other cases end with.
        return;
    } else {
        library.moveAssetsBetweenFolders(ids, shown, folderID);
    }
    library.notifyAssetsDidChange(false);
}

// The first asset decides for all: if A has the tag and B does not, the order A, B removes it from
// both, while B, A adds it to both. If the first asset is unknown no tag changes, but the
// notification still goes out.
void AssetGridContentView::toggleTag(const QList<Uuid> &assetIDs, const Uuid &tagID) {
    LibraryManager &library = services().library;
    const std::optional<Asset> first = assetIDs.isEmpty() ? std::nullopt : findAsset(library, assetIDs.first());
    if (first) {
        const QSet<Uuid> ids(assetIDs.cbegin(), assetIDs.cend());
        if (first->tagIDs.contains(tagID))
            library.removeTagFromAssets(ids, tagID);
        else
            library.addTagToAssets(ids, tagID);
    }
    library.notifyAssetsDidChange(false);
}

void AssetGridContentView::regenerateAITags(const QList<Uuid> &assetIDs) {
    AssetGridServices &grid = services();
    // The function is optional. When it is unset, the user gets the same prompt as when the
    // request is turned down below.
    if (!grid.regenerateAITags) {
        grid.prompts.showVisionModelRequired();
        return;
    }
    const QSet<Uuid> ids(assetIDs.cbegin(), assetIDs.cend());
    // The answer arrives later, and the callback uses this view, which is why the view is passed
    // along as its context. Only a request that was queued changes what the grid shows; false
    // means that a vision model is still needed.
    whenDone(grid.regenerateAITags(ids), this, [this](bool queued) {
        if (queued)
            services().library.notifyAssetsDidChange(false);
        else
            services().prompts.showVisionModelRequired();
    });
}

void AssetGridContentView::deletePermanently(const QList<Uuid> &assetIDs) {
    const QString title = assetIDs.size() == 1
                              ? QStringLiteral("Delete asset permanently")
                              : QStringLiteral("Delete %1 assets permanently").arg(assetIDs.size());
    // The confirmation may be answered after the grid has gone, so the view is held weakly. The
    // library is held by plain pointer and has to outlive the prompt.
    QPointer<AssetGridContentView> self(this);
    LibraryManager *library = &services().library;
    // Fixed before the question is asked, so exactly the assets counted in the title are deleted,
    // whatever is selected by then.
    const QSet<Uuid> ids(assetIDs.cbegin(), assetIDs.cend());
    services().prompts.confirmDestructive(QStringLiteral("TarvelDeleteAssetsConfirm"), title,
                                          QStringLiteral("This action cannot be undone."),
                                          QStringLiteral("Delete"), [self, library, ids] {
                                              // The deletion does not depend on the grid still
                                              // existing; only clearing the selection does.
                                              // Listeners are told last, when the assets are gone
                                              // and the selection no longer names them.
                                              library->deleteAssetsPermanently(ids);
                                              if (self)
                                                  self->m_gridView.setSelection({});
                                              library->notifyAssetsDidChange(false);
                                          });
}

} // namespace tarvel
