#pragma once

#include "browser/grid/trashundocommand.h"
#include "browser/sidebar/sidebarcounts.h"
#include "browser/sidebar/sidebarnode.h"
#include "browser/sidebar/sidebarservices.h"
#include "library/importoptions.h"
#include "model/sidebaritem.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QUrl>

#include <memory>
#include <optional>

class QMenu;
class QMimeData;

namespace tarvel {

class SidebarSelectionDelegate;

// The sidebar's rows and what they do: the tree of rows built from the open library, the counts shown
// on them, the selected collection, the context menus, and the drops of assets and files onto rows. It
// holds no widgets: the sidebar outline shows its rows and hands clicks, menus and drags to it, and the
// signals tell the outline what to redraw or animate.
//
// A main-thread object.
class SidebarDataSource final : public QObject {
    Q_OBJECT

public:
    // What a drop over a row would do: nothing, import files, or act on the grid's assets.
    enum class DropOperation { none, copy, move };

    explicit SidebarDataSource(SidebarServices services, QObject *parent = nullptr);
    ~SidebarDataSource() override;

    void setDelegate(SidebarSelectionDelegate *delegate) { m_delegate = delegate; }

    // ---- Rows ----
    // Builds the rows again from the open library: the switcher, the fixed collections, the "Folders"
    // header and one row per folder, flat, in the library's order. Counts are taken again too.
    void reloadTree();
    // Takes the counts again after an asset change; the rows stay.
    void reloadCounts();
    const QList<SidebarNode> &rootNodes() const { return m_rootNodes; }
    const SidebarCounts &counts() const { return m_counts; }
    // How often the counts were taken over every asset of the library, not brought up to date with the
    // appended and edited ones alone (for tests).
    quint64 wholeCountCount() const { return m_wholeCountCount; }
    // The row that shows the item; none for a folder that is gone and for every tag.
    std::optional<int> rowForItem(const SidebarItem &item) const;
    std::optional<SidebarNode> nodeAt(int row) const;
    // The count a row shows: none when it is 0 or the counts are switched off.
    std::optional<int> visibleCount(const SidebarItem &item) const;
    QString title(const SidebarItem &item) const;

    // ---- Selection ----
    SidebarItem currentSelection() const { return m_currentSelection; }
    std::optional<int> selectedRow() const { return rowForItem(m_currentSelection); }
    // Whether a click or a key may select the row: item rows, and nothing while a drag is over the sidebar.
    bool shouldSelectRow(int row) const;
    // The outline selected the row: an item row becomes the current selection and the delegate hears of
    // it. Anything else changes nothing. Emits selectionChanged when the selection moved.
    void selectRow(int row);

    // ---- Context menus (the secondary click) ----
    // The menu of the row: Rename and Delete for a folder, Empty Trash for the trash, none otherwise.
    std::unique_ptr<QMenu> contextMenuForRow(int row);
    // The section header's add button.
    void requestNewItem(SidebarSection section);

    // ---- Drops ----
    // The verdict while a drag is over `row`. `fromThisProcess`: the drag started in this application;
    // only such a drag may carry the grid's asset ids.
    DropOperation validateDrop(int row, const QMimeData *data, bool fromThisProcess);
    // Carries out the drop on `row`; true when something was done.
    bool acceptDrop(int row, const QMimeData *data, bool fromThisProcess);
    // The drag left the sidebar or ended.
    void dragDidEnd();
    bool isDraggingOverSidebar() const { return m_isDraggingOverSidebar; }
    std::optional<int> dropHighlightRow() const { return m_dropHighlightRow; }

    // The trash moves with undo entries on the window's stack, when there is one.
    void moveToTrashWithUndo(const QSet<Uuid> &assetIDs);
    void restoreFromTrashWithUndo(const QSet<Uuid> &assetIDs);

signals:
    // The rows were rebuilt: the outline makes its row widgets again.
    void treeReloaded();
    // Titles or counts changed; the rows stay.
    void rowsChanged();
    void selectionChanged(const SidebarItem &item);
    void dropHighlightChanged(std::optional<int> row);
    // A drop was carried out on the row (pulse its icon) or changed nothing (wiggle it).
    void dropAccepted(int row);
    void dropRejected(int row);

private:
    // Counts the library's assets again, or only those appended or edited in place since the last count
    // when nothing else changed since.
    void countAssets();
    std::optional<QList<Uuid>> draggedAssetIDs(const QMimeData *data, bool fromThisProcess) const;
    static QList<QUrl> draggedFiles(const QMimeData *data);
    void setDropHighlightRow(std::optional<int> row);
    void endDrag();
    bool dropAssets(const QSet<Uuid> &ids, const SidebarItem &target);
    bool dropTrashedAssets(const QSet<Uuid> &ids, const SidebarItem &target);
    bool importDroppedFiles(const QList<QUrl> &files, const SidebarItem &target, int row);
    bool firstDraggedAssetIsTrashed(const QList<Uuid> &ids) const;
    void applyTrashMove(TrashUndoCommand::Direction direction, const QSet<Uuid> &assetIDs);
    // Marks the assets that are not favourites yet; how many changed.
    int makeFavorites(const QSet<Uuid> &assetIDs);
    bool succeed(int row);
    bool reject(int row);

    SidebarServices m_services;
    SidebarSelectionDelegate *m_delegate = nullptr;
    QList<SidebarNode> m_rootNodes;
    SidebarCounts m_counts;
    quint64 m_countedRevision = 0; // the library list's revision that m_counts counts (AssetAppendLog)
    quint64 m_wholeCountCount = 0;
    SidebarItem m_currentSelection;
    std::optional<int> m_dropHighlightRow;
    bool m_isDraggingOverSidebar = false;
};

} // namespace tarvel
