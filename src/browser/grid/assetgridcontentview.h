#pragma once

#include "browser/grid/assetthumbnailview.h"
#include "browser/grid/justifiedrowlayout.h"
#include "platform/uuid.h"

#include <QPointF>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <memory>
#include <optional>

class QMenu;

namespace tarvel {

class AssetGridView;
class PictureCopy;
class RubberBandView;
struct AssetGridServices;

// The document of the asset grid: it holds the cells, the rubber band and the empty state, and turns the
// pointer and the keyboard into selection changes, previews, drags, menus and edits. Clicks select like a
// file manager (Ctrl toggles, Shift extends from the last clicked asset), a drag from empty space draws a
// rubber band, a drag from a selected asset drags the selection out; Delete trashes with undo, Escape
// clears the selection and then the search, the arrows move a single selection.
//
// The context menu (makeContextMenu) and its actions live in assetgridcontentview_menu.cpp, the drag
// source in assetgridcontentview_drag.cpp.
class AssetGridContentView final : public QWidget {
    Q_OBJECT

public:
    // A press that moves further than this starts a band or a drag.
    static constexpr double dragThreshold = 5;

    explicit AssetGridContentView(AssetGridView &gridView);

    // ---- Context menu ----
    // A new menu for the assets (none for an empty set or an unknown first asset). `fromGrid` adds
    // "Explore similar"; `openPreview` replaces what "Open Preview" does (the graph's own preview).
    std::unique_ptr<QMenu> makeContextMenu(const QList<Uuid> &assetIDs, bool fromGrid,
                                           std::function<void(const Uuid &)> openPreview = {});

    // ---- Edits shared by the keys and the menus ----
    // Selects every shown asset: Ctrl+A, and the window's Edit ▸ Select All while the grid has the focus.
    Q_INVOKABLE void selectAll();
    // The window's Edit ▸ Copy and Ctrl+C: the selection's files and the first picture that decodes on the
    // clipboard, once it is decoded off the window's thread (PictureCopy).
    Q_INVOKABLE void copy();
    // The window's Edit ▸ Delete, Delete and Backspace: the selection to the trash, unless it is there.
    Q_INVOKABLE void deleteSelection();
    // Whether the window's editing command `slot` can act now: copying and deleting need a selection.
    Q_INVOKABLE bool canPerformEditCommand(const QByteArray &slot) const;
    // An arrow key: one selected asset moves to its neighbour; none selected selects the first asset in
    // view; several selected step on from the one furthest in the arrow's direction.
    void moveSelection(GridDirection direction);
    // Trashes the assets outside the trash, with an undo entry "Move to Trash" for exactly those.
    void moveToTrashWithUndo(const QSet<Uuid> &assetIDs);
    // Restores the trashed ones, with an undo entry "Restore From Trash" for exactly those.
    void restoreFromTrashWithUndo(const QSet<Uuid> &assetIDs);

    // ---- Context-menu actions ----
    void openPreview(const QList<Uuid> &assetIDs);
    void openGraphPreview(const QList<Uuid> &assetIDs);
    void showInFileManager(const QList<Uuid> &assetIDs);
    void openWithDefaultApp(const QList<Uuid> &assetIDs);
    // Sets every asset to the state the menu named: all favourites lose it, else all become favourites.
    void toggleFavorite(const QList<Uuid> &assetIDs);
    void copyToClipboard(const QList<Uuid> &assetIDs);
    // Moves into `folderID`, or out of the shown folder with none.
    void moveToFolder(const QList<Uuid> &assetIDs, const std::optional<Uuid> &folderID);
    void toggleTag(const QList<Uuid> &assetIDs, const Uuid &tagID);
    void regenerateAITags(const QList<Uuid> &assetIDs);
    void moveToTrash(const QList<Uuid> &assetIDs);
    void restoreFromTrash(const QList<Uuid> &assetIDs);
    void deletePermanently(const QList<Uuid> &assetIDs);

    // The folder the grid shows, if it shows one.
    std::optional<Uuid> currentFolderID() const;

    // The drag picture: the first asset's thumbnail (or a faded photo symbol) in a rounded frame of
    // `size`, with a badge of `count` when it is 2 or more.
    static QPixmap makeDragImage(const QImage &thumbnail, qsizetype count, QSizeF size, double scale);
    // The drag picture's size for an asset frame: 200 on the longer side.
    static QSizeF dragImageSize(const QRectF &frame);

    // The cell under the pointer, if any (for tests).
    AssetThumbnailView *hoveredCell() const { return m_hoveredCell; }
    bool isRubberBandShown() const { return m_rubberBand != nullptr; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void press(QPointF point, Qt::KeyboardModifiers modifiers, bool doubleClick);
    void trackHover(QPointF point);
    void setHoveredCell(AssetThumbnailView *cell);
    // Starts the drag of the selection; nothing when no selected asset has a file.
    void beginAssetDrag();
    AssetGridServices &services() const;
    // Where a key's context menu opens, in this view: over the selection, scrolled into view.
    QPoint keyboardMenuAnchor(const QList<Uuid> &selection);
    // The first asset, in display order, that the visible part of the grid shows.
    std::optional<Uuid> firstAssetInView() const;

    AssetGridView &m_gridView;
    PictureCopy *m_pictureCopy; // a child
    RubberBandView *m_rubberBand = nullptr;
    std::optional<QPointF> m_dragStartPoint;
    bool m_isDragging = false; // a rubber band is in progress
    QSet<Uuid> m_selectionBeforeDrag;
    bool m_isDraggingAssets = false;
    std::optional<Uuid> m_dragSourceAssetID;
    QPointer<AssetThumbnailView> m_hoveredCell;
};

} // namespace tarvel
