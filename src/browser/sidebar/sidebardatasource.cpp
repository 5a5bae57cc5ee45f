// The sidebar's rows, selection, context menus and drops.

#include "browser/sidebar/sidebardatasource.h"

#include "browser/grid/assetgridservices.h"
#include "browser/grid/assetidsmime.h"
#include "browser/grid/trashundocommand.h"
#include "browser/sidebar/sidebardelegates.h"
#include "browser/sidebar/sidebaritemrules.h"
#include "library/assetlookup.h"
#include "library/librarymanager.h"
#include "library/soundplayer.h"
#include "platform/clock.h"
#include "platform/taskhandle.h"
#include "settings/appsettings.h"

#include <QApplication>
#include <QMenu>
#include <QMimeData>
#include <QUndoStack>

namespace tarvel {

// Builds the sidebar's rows, counts the assets behind them, and turns selections, menus and drops
// on a row number into library calls, delegate calls and signals. Row numbers are looked up
// through nodeAt, and only item rows can be selected, open a menu or take a drop. During a drag
// validateDrop sets the highlight and the dragging flag; acceptDrop and dragDidEnd clear both
// through endDrag. acceptDrop sorts the data into live assets, trashed assets or files. The
// remembered selection matters to drops too: it decides whether assets are moved or added to a
// folder.
SidebarDataSource::SidebarDataSource(SidebarServices services, QObject *parent)
    : QObject(parent)
    , m_services(std::move(services)) {
}

SidebarDataSource::~SidebarDataSource() = default;

// ---- Rows ----

void SidebarDataSource::reloadTree() {
    using Kind = SidebarItem::Kind;
    // Nine fixed rows come first, so folders start at row 9 and the third one is row 11; tags get
    // no row here.
    m_rootNodes = {
        SidebarNode::of(SidebarNode::Type::librarySwitcher),
        SidebarNode::of(SidebarNode::Type::spacer),
        SidebarNode::ofItem(SidebarItem::of(Kind::library)),
        SidebarNode::ofItem(SidebarItem::of(Kind::favorites)),
        SidebarNode::ofItem(SidebarItem::of(Kind::recent)),
        SidebarNode::ofItem(SidebarItem::of(Kind::untagged)),
        SidebarNode::ofItem(SidebarItem::of(Kind::trash)),
        SidebarNode::of(SidebarNode::Type::divider),
        SidebarNode::ofSection(SidebarSection::folders),
    };
    for (const Folder &folder : m_services.library.folders.get())
        m_rootNodes.append(SidebarNode::ofItem(SidebarItem::folder(folder.id)));
    // Cleared without dropHighlightChanged, as the old row number means nothing in the new list.
    // The counts are taken before treeReloaded, so whoever redraws on it reads current numbers.
    m_dropHighlightRow.reset();
    countAssets();
    emit treeReloaded();
}

void SidebarDataSource::reloadCounts() {
    countAssets();
    emit rowsChanged();
}

void SidebarDataSource::countAssets() {
    const AssetList assets = m_services.library.assets.get();
    const QDateTime cutoff = SidebarItemRules::recentCutoff(m_services.clock.now());
    const AssetAppendLog &changeLog = m_services.library.assetAppendLog();
    // A capture appends its asset and its analysis then edits it, over and over: a recount of the whole
    // library after each such change cost the main thread tens of milliseconds at 100,000 assets.
    const std::optional<AssetAppendLog::Changes> changes = changeLog.changesSince(m_countedRevision);
    // The short way needs a log that reaches back to the last count, a tally of exactly the size
    // the list had then, and a list that is no shorter now; otherwise everything is counted
    // afresh. Say 100 assets were counted, three were appended and positions 4 and 101 edited: 4
    // is replaced, 101 is skipped, and mid(100) counts the three as they are now, the edit
    // included.
    if (changes && size_t(changes->size) == m_counts.counted.size() && changes->size <= assets.size()) {
        for (const qsizetype position : changes->editedPositions) {
            if (position < changes->size)
                m_counts.replace(position, assets[position]);
        }
        // Called even when nothing was appended, since add also counts "Recent" again, at the new
        // cutoff and with the replaced dates.
        m_counts.add(assets.mid(changes->size), cutoff);
    } else {
        m_counts = SidebarCounts::of(assets, cutoff);
        ++m_wholeCountCount;
    }
    m_countedRevision = changeLog.revision();
}

std::optional<int> SidebarDataSource::rowForItem(const SidebarItem &item) const {
    for (int row = 0; row < m_rootNodes.size(); ++row) {
        const SidebarNode &node = m_rootNodes[row];
        if (node.type == SidebarNode::Type::item && node.item == item)
            return row;
    }
    return std::nullopt;
}

// Any row number may come in: -1 or one past the end gives nullopt, which the callers treat like a
// row that is no item.
std::optional<SidebarNode> SidebarDataSource::nodeAt(int row) const {
    if (row < 0 || row >= m_rootNodes.size())
        return std::nullopt;
    return m_rootNodes[row];
}

std::optional<int> SidebarDataSource::visibleCount(const SidebarItem &item) const {
    const int count = m_counts.count(item);
    if (count < 1 || !m_services.settings.showSidebarCounts.get())
        return std::nullopt;
    return count;
}

QString SidebarDataSource::title(const SidebarItem &item) const {
    return SidebarItemRules::title(item, m_services.library.folders.get(), m_services.library.tags.get());
}

// ---- Selection ----

bool SidebarDataSource::shouldSelectRow(int row) const {
    // Set by validateDrop and cleared by endDrag, so hovering over rows with a drag does not
    // change the selection.
    if (m_isDraggingOverSidebar)
        return false;
    const std::optional<SidebarNode> node = nodeAt(row);
    return node && node->type == SidebarNode::Type::item;
}

void SidebarDataSource::selectRow(int row) {
    if (m_isDraggingOverSidebar)
        return;
    const std::optional<SidebarNode> node = nodeAt(row);
    if (!node || node->type != SidebarNode::Type::item)
        return;
    // Stored before anyone is told, so the delegate and the listeners already find the new
    // selection; dropAssets reads it later as well.
    m_currentSelection = node->item;
    if (m_delegate)
        m_delegate->sidebarDidSelectItem(node->item);
    emit selectionChanged(node->item);
}

// ---- Context menus ----

std::unique_ptr<QMenu> SidebarDataSource::contextMenuForRow(int row) {
    const std::optional<SidebarNode> node = nodeAt(row);
    if (!node || node->type != SidebarNode::Type::item)
        return nullptr;
    // The caller owns the menu and may keep it longer than this object lives, hence the QPointer;
    // the delegate is looked up when the action fires, not when the menu is built.
    QPointer<SidebarDataSource> self(this);
    if (node->item.kind == SidebarItem::Kind::trash) {
        auto menu = std::make_unique<QMenu>();
        menu->addAction(QStringLiteral("Empty Trash"), [self] {
            if (self && self->m_delegate)
                self->m_delegate->sidebarDidRequestEmptyTrash();
        });
        return menu;
    }
    if (node->item.kind != SidebarItem::Kind::folder)
        return nullptr;
    const Uuid folderID = node->item.id;
    auto menu = std::make_unique<QMenu>();
    menu->addAction(QStringLiteral("Rename"), [self, folderID] {
        if (self && self->m_delegate)
            self->m_delegate->sidebarDidRequestRenameFolder(folderID);
    });
    menu->addSeparator();
    menu->addAction(QStringLiteral("Delete"), [self, folderID] {
        if (self && self->m_delegate)
            self->m_delegate->sidebarDidRequestDeleteFolder(folderID);
    });
    return menu;
}

void SidebarDataSource::requestNewItem(SidebarSection section) {
    if (section == SidebarSection::folders && m_delegate)
        m_delegate->sidebarDidRequestNewFolder();
}

// ---- Drops ----

std::optional<QList<Uuid>> SidebarDataSource::draggedAssetIDs(const QMimeData *data,
                                                              bool fromThisProcess) const {
    // The private format is trusted only from our own drags: another program could name any asset.
    if (!data || !fromThisProcess || !data->hasFormat(AssetIDsMime::format))
        return std::nullopt;
    return AssetIDsMime::read(data);
}

QList<QUrl> SidebarDataSource::draggedFiles(const QMimeData *data) {
    QList<QUrl> files;
    if (!data || !data->hasUrls())
        return files;
    for (const QUrl &url : data->urls()) {
        if (url.isLocalFile())
            files.append(url);
    }
    return files;
}

void SidebarDataSource::setDropHighlightRow(std::optional<int> row) {
    if (m_dropHighlightRow == row)
        return;
    m_dropHighlightRow = row;
    emit dropHighlightChanged(row);
}

void SidebarDataSource::endDrag() {
    m_isDraggingOverSidebar = false;
    setDropHighlightRow(std::nullopt);
}

// For assets this only asks whether the ids can be read: any item row then answers move, and
// whether the target takes them is settled in acceptDrop. Files answer copy, except over the
// trash.
SidebarDataSource::DropOperation SidebarDataSource::validateDrop(int row, const QMimeData *data,
                                                                 bool fromThisProcess) {
    const std::optional<SidebarNode> node = nodeAt(row);
    if (node && node->type == SidebarNode::Type::item && data) {
        // Data of the private format from elsewhere, or that does not decode, is refused outright rather
        // than imported as the files that may ride along with it.
        const bool carriesPrivateFormat = data->hasFormat(AssetIDsMime::format);
        DropOperation operation = DropOperation::none;
        if (carriesPrivateFormat) {
            if (draggedAssetIDs(data, fromThisProcess))
                operation = DropOperation::move;
        } else if (!draggedFiles(data).isEmpty() && node->item.kind != SidebarItem::Kind::trash) {
            operation = DropOperation::copy;
        }
        if (operation != DropOperation::none) {
            setDropHighlightRow(row);
            m_isDraggingOverSidebar = true;
            return operation;
        }
    }
    endDrag();
    return DropOperation::none;
}

// Works from the data alone and not from an earlier validateDrop. An unreadable or empty id list
// ends with false and no sound, while a target that declines the assets goes through reject.
bool SidebarDataSource::acceptDrop(int row, const QMimeData *data, bool fromThisProcess) {
    const std::optional<SidebarNode> node = nodeAt(row);
    bool done = false;
    if (node && node->type == SidebarNode::Type::item && data) {
        if (data->hasFormat(AssetIDsMime::format)) {
            const std::optional<QList<Uuid>> ids = draggedAssetIDs(data, fromThisProcess);
            if (ids && !ids->isEmpty()) {
                const QSet<Uuid> idSet(ids->begin(), ids->end());
                // The first dragged id decides for the whole drag, so it is read from the list: a
                // QSet keeps no order.
                const bool accepted = firstDraggedAssetIsTrashed(*ids) ? dropTrashedAssets(idSet, node->item)
                                                                       : dropAssets(idSet, node->item);
                done = accepted ? succeed(row) : reject(row);
            }
        } else {
            const QList<QUrl> files = draggedFiles(data);
            if (!files.isEmpty())
                done = importDroppedFiles(files, node->item, row);
        }
    }
    endDrag();
    return done;
}

void SidebarDataSource::dragDidEnd() {
    endDrag();
}

bool SidebarDataSource::firstDraggedAssetIsTrashed(const QList<Uuid> &ids) const {
    if (ids.isEmpty())
        return false;
    const AssetList &assets = m_services.library.assets.get();
    const qsizetype first = indexOfAsset(assets, ids.first());
    return first >= 0 && assets[first].isInTrash;
}

bool SidebarDataSource::dropAssets(const QSet<Uuid> &ids, const SidebarItem &target) {
    LibraryManager &library = m_services.library;
    switch (target.kind) {
    case SidebarItem::Kind::folder: {
        // A selected folder is taken as the source of the drag and passed on as the one to move
        // from; with any other selection the assets are only added to the target. With folder A
        // selected, a drop on B is a move from A to B, and a drop on A itself is refused.
        if (m_currentSelection.kind == SidebarItem::Kind::folder) {
            if (m_currentSelection.id == target.id)
                return false;
            library.moveAssetsBetweenFolders(ids, m_currentSelection.id, target.id);
            library.notifyAssetsDidChange(false);
            return true;
        }
        // Worked out before the add, after which the dragged assets would already be in the
        // folder. Of three dragged with two already there the drop succeeds; with all three there
        // it is rejected.
        bool anyNew = false;
        for (const AssetList all = library.assets.get(); const Asset &asset : all) {
            if (ids.contains(asset.id) && !asset.folderIDs.contains(target.id)) {
                anyNew = true;
                break;
            }
        }
        library.addAssetsToFolder(ids, target.id);
        library.notifyAssetsDidChange(false);
        return anyNew;
    }
    case SidebarItem::Kind::favorites: {
        const bool anyChanged = makeFavorites(ids) > 0;
        if (anyChanged)
            library.notifyAssetsDidChange(false);
        return anyChanged;
    }
    case SidebarItem::Kind::untagged: {
        for (const AssetList all = library.assets.get(); const Asset &asset : all) {
            if (ids.contains(asset.id) && !asset.tagIDs.isEmpty()) {
                // One tagged asset is enough to act on the whole set, and returning right away
                // ends the loop over the list as it was before the change.
                library.removeAllTagsFromAssets(ids);
                return true;
            }
        }
        return false;
    }
    case SidebarItem::Kind::tag:
        library.addTagToAssets(ids, target.id);
        library.notifyAssetsDidChange(false);
        return true;
    case SidebarItem::Kind::trash:
        moveToTrashWithUndo(ids);
        return true;
    case SidebarItem::Kind::library:
    case SidebarItem::Kind::recent:
        return false;
    }
    return false;
}

bool SidebarDataSource::dropTrashedAssets(const QSet<Uuid> &ids, const SidebarItem &target) {
    LibraryManager &library = m_services.library;
    if (target.kind == SidebarItem::Kind::trash)
        return false;
    // Restored first for whichever target is left: over the library, "Recent" and "Untagged" rows
    // that is the whole effect of the drop.
    restoreFromTrashWithUndo(ids);
    switch (target.kind) {
    case SidebarItem::Kind::folder:
        library.addAssetsToFolder(ids, target.id);
        break;
    case SidebarItem::Kind::tag:
        library.addTagToAssets(ids, target.id);
        break;
    case SidebarItem::Kind::favorites:
        // The change announcement the restore scheduled covers these edits too.
        makeFavorites(ids);
        break;
    default:
        break;
    }
    return true;
}

bool SidebarDataSource::importDroppedFiles(const QList<QUrl> &files, const SidebarItem &target, int row) {
    ImportOptions options;
    // The target becomes import options: a folder, a tag or the favourite mark. The library,
    // recent and untagged rows import with the defaults.
    switch (target.kind) {
    case SidebarItem::Kind::folder:
        options.folderID = target.id;
        break;
    case SidebarItem::Kind::tag:
        options.tagIDs = {target.id};
        break;
    case SidebarItem::Kind::favorites:
        options.markAsFavorite = true;
        break;
    case SidebarItem::Kind::trash:
        return false;
    default:
        break;
    }
    // The sound and signal come now, so true means that the import was started, not that it went
    // well.
    succeed(row);
    // The drop does not wait for the import: its progress shows in the grid's indicator, its failures in
    // the grid's notice once the run has ended.
    LibraryManager *library = &m_services.library;
    // The task may outlast this object, so files and options are copied and the failure prompt is
    // shown only while `self` is alive.
    startMainThreadTask([library, self = QPointer<SidebarDataSource>(this), files, options]() -> QCoro::Task<void> {
        return importTellingFailures(*library, files, options, [self](const QList<ImportFailure> &failures) {
            if (self)
                self->m_services.prompts.showImportFailures(failures);
        });
    });
    return true;
}

bool SidebarDataSource::succeed(int row) {
    m_services.sounds.play(SoundEvent::dragDrop);
    emit dropAccepted(row);
    return true;
}

bool SidebarDataSource::reject(int row) {
    if (m_services.errorSound)
        m_services.errorSound();
    else
        QApplication::beep();
    emit dropRejected(row);
    return false;
}

void SidebarDataSource::moveToTrashWithUndo(const QSet<Uuid> &assetIDs) {
    applyTrashMove(TrashUndoCommand::Direction::toTrash, assetIDs);
}

void SidebarDataSource::restoreFromTrashWithUndo(const QSet<Uuid> &assetIDs) {
    applyTrashMove(TrashUndoCommand::Direction::fromTrash, assetIDs);
}

void SidebarDataSource::applyTrashMove(TrashUndoCommand::Direction direction, const QSet<Uuid> &assetIDs) {
    // Only the assets that really move are recorded, so undo never pulls out of the trash an asset that
    // was already there before the drop (or trashes one that was already out).
    const QSet<Uuid> changing = TrashUndoCommand::changing(m_services.library, direction, assetIDs);
    // push runs the command's redo at once and takes ownership, so this branch needs no separate
    // apply. With no stack, or with nothing to change, the ids are applied directly and no undo
    // step is left.
    if (m_services.undoStack && !changing.isEmpty())
        m_services.undoStack->push(new TrashUndoCommand(m_services.library, direction, changing));
    else
        TrashUndoCommand::apply(m_services.library, direction, assetIDs);
}

// Toggling flips the mark, so assets already favourite are left out, and an id is listed once, as
// a second toggle would undo the first. The ids are collected before the first toggle changes the
// library. Of three assets with one already a favourite, two are toggled and 2 is returned.
int SidebarDataSource::makeFavorites(const QSet<Uuid> &assetIDs) {
    QList<Uuid> toToggle;
    for (const AssetList all = m_services.library.assets.get(); const Asset &asset : all) {
        if (assetIDs.contains(asset.id) && !asset.isFavorite && !toToggle.contains(asset.id))
            toToggle.append(asset.id);
    }
    for (const Uuid &id : toToggle)
        m_services.library.toggleFavorite(id);
    return int(toToggle.size());
}

} // namespace tarvel
