/*
 * Turns pointer, key and menu events into changes of the selection, which the grid view holds;
 * this widget keeps just the state of the gesture in progress. A press records the start point and
 * the asset under it, a move past the threshold decides between dragging assets out and drawing a
 * rubber band, and the release settles plain clicks and clears the gesture, so the handlers rely
 * on running in that order. While the left button is up, moves drive the hover instead. Trashing
 * and restoring meet in one helper, which records an undo step when there is an undo stack.
 */
#include "browser/grid/assetgridcontentview.h"
#include "browser/grid/picturecopy.h"

#include "browser/grid/assetgridview.h"
#include "browser/grid/assetthumbnailview.h"
#include "browser/grid/rubberbandview.h"
#include "browser/grid/trashundocommand.h"
#include "library/librarymanager.h"
#include "design/contextmenukeys.h"
#include "design/tokencolors.h"
#include "library/soundplayer.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QUndoStack>

#include <algorithm>
#include <cmath>

namespace tarvel {

// The grid view is held by reference and read in nearly every handler, so it must outlive this
// widget.
AssetGridContentView::AssetGridContentView(AssetGridView &gridView)
    : QWidget(nullptr)
    , m_gridView(gridView)
    , m_pictureCopy(new PictureCopy(gridView.services().desktop, gridView.services().prompts, this)) {
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, Qt would send moves only while a button is held, and the hover could not
    // follow the pointer.
    setMouseTracking(true);
    enableContextMenuKeys();
}

AssetGridServices &AssetGridContentView::services() const {
    return m_gridView.services();
}

void AssetGridContentView::paintEvent(QPaintEvent *event) {
    // The page colour behind the thumbnails, of the appearance being drawn.
    QPainter(this).fillRect(event->rect(), colors::pageBackground().resolve());
}

// ---- Pointer ----

void AssetGridContentView::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    press(event->position(), event->modifiers(), false);
}

void AssetGridContentView::mouseDoubleClickEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    // Qt delivers press, release, double click, release, so the first click has already selected
    // the asset when its preview is asked for.
    press(event->position(), event->modifiers(), true);
}

// Resets the gesture first, so that nothing left from an earlier one decides this one, and then
// applies what a click selects. The drag source stays empty for a double click or a press on empty
// space.
void AssetGridContentView::press(QPointF point, Qt::KeyboardModifiers modifiers, bool doubleClick) {
    const std::optional<Uuid> hit = m_gridView.layout().itemAt(point);
    m_dragStartPoint = point;
    m_isDragging = false;
    m_isDraggingAssets = false;
    m_dragSourceAssetID.reset();
    const bool shift = modifiers & Qt::ShiftModifier;
    const bool toggle = modifiers & Qt::ControlModifier;
    // The base that a rubber band adds to: with Shift the present selection, otherwise nothing, so
    // a band without Shift replaces the selection.
    m_selectionBeforeDrag = shift ? m_gridView.selectedAssetIDs() : QSet<Uuid>();

    if (doubleClick) {
        if (hit)
            emit m_gridView.gridDidRequestPreview(*hit);
        return;
    }
    if (!hit)
        return; // a click on empty space is resolved on release

    QSet<Uuid> selection = m_gridView.selectedAssetIDs();
    // Ctrl wins when Shift is held too. QSet::remove returns false for an absent id, so this one
    // call both deselects a selected asset and tells when to insert it.
    if (toggle) {
        if (!selection.remove(*hit))
            selection.insert(*hit);
        m_gridView.setSelection(selection);
    } else if (shift && m_gridView.lastClickedID) {
        const std::optional<qsizetype> anchor = m_gridView.indexOf(*m_gridView.lastClickedID);
        const std::optional<qsizetype> clicked = m_gridView.indexOf(*hit);
        // The anchor may no longer be among the shown assets; the selection then stays as it is.
        // Otherwise the range is added in either direction: anchor 7 and a click on 3 add 3 to 7,
        // both ends included.
        if (anchor && clicked) {
            const QList<ShownAsset> &assets = m_gridView.shownAssets();
            for (qsizetype index = std::min(*anchor, *clicked); index <= std::max(*anchor, *clicked); ++index)
                selection.insert(assets[index].id);
            m_gridView.setSelection(selection);
        }
    } else if (!selection.contains(*hit)) {
        // A press on a member of a multiple selection keeps it, so that all of it can be dragged.
        m_gridView.setSelection({*hit});
    }
    // Every click on an asset moves the anchor, a Shift click too: after clicking 3 and
    // Shift-clicking 7, a Shift click on 9 extends from 7.
    m_gridView.lastClickedID = *hit;
    m_dragSourceAssetID = *hit;
}

void AssetGridContentView::mouseMoveEvent(QMouseEvent *event) {
    const QPointF point = event->position();
    if (!(event->buttons() & Qt::LeftButton) || !m_dragStartPoint) {
        trackHover(point);
        return;
    }
    // The assets are already being dragged, or had no file to drag; either way this gesture must
    // not start again or become a band.
    if (m_isDraggingAssets)
        return;
    const QPointF travel = point - *m_dragStartPoint;
    // The distance must exceed 5: a travel of (3, 4) is exactly 5 and still counts as a click,
    // while (4, 4) is about 5.7 and starts the gesture.
    if (!m_isDragging && std::hypot(travel.x(), travel.y()) > dragThreshold) {
        // The press has normally selected its asset by now. A Ctrl press that deselected it fails
        // this test, so dragging on from there draws a band.
        if (m_dragSourceAssetID && m_gridView.selectedAssetIDs().contains(*m_dragSourceAssetID)) {
            // Set before the drag starts, because the drag can run its own event loop and further
            // moves must find the flag.
            m_isDraggingAssets = true;
            setHoveredCell(nullptr);
            beginAssetDrag();
            return;
        }
        m_isDragging = true;
        if (!m_rubberBand) {
            m_rubberBand = new RubberBandView(this);
            m_rubberBand->show();
        }
        m_rubberBand->raise();
    }
    if (!m_isDragging)
        return;
    const QRectF band = QRectF(*m_dragStartPoint, point).normalized();
    m_rubberBand->setGeometry(band.toAlignedRect());
    // Rebuilt from the base at each move instead of added to the last result, so assets drop out
    // again when the band shrinks.
    QSet<Uuid> selection = m_selectionBeforeDrag;
    for (const Uuid &id : m_gridView.layout().itemsIntersecting(band))
        selection.insert(id);
    m_gridView.setSelection(selection);
}

void AssetGridContentView::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // The band's last move has already set the selection, so the release just removes the band and
    // must not treat its end point as a click.
    if (m_isDragging) {
        delete m_rubberBand;
        m_rubberBand = nullptr;
        m_isDragging = false;
    } else if (!m_isDraggingAssets && m_dragStartPoint) {
        // A modified click was settled on the press; handling it here again would undo a Ctrl
        // toggle or a Shift range.
        const bool modified = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier);
        const std::optional<Uuid> hit = m_gridView.layout().itemAt(event->position());
        if (!modified && !hit) {
            m_gridView.setSelection({});
            m_gridView.lastClickedID.reset();
        } else if (!modified) {
            // Narrows a multiple selection that the press kept for a possible drag, now that no
            // drag came of it.
            m_gridView.setSelection({*hit});
        }
    }
    m_dragStartPoint.reset();
    m_isDraggingAssets = false;
    m_dragSourceAssetID.reset();
    // Moves during the gesture left the hover alone, so it catches up with the pointer here.
    trackHover(event->position());
}

// The layout may know an asset that has no cell at the moment; value() then gives null and the
// hover is cleared.
void AssetGridContentView::trackHover(QPointF point) {
    const std::optional<Uuid> hit = m_gridView.layout().itemAt(point);
    AssetThumbnailView *cell = hit ? m_gridView.visibleViews().value(*hit) : nullptr;
    setHoveredCell(cell);
    // The cell expects the point in its own coordinates, hence the subtraction of its position.
    if (cell)
        cell->hoverMoved(point - QPointF(cell->pos()));
}

void AssetGridContentView::setHoveredCell(AssetThumbnailView *cell) {
    if (m_hoveredCell == cell)
        return;
    // The old cell is left before the new one is entered, so two cells are not hovered at once.
    // The member is a QPointer, so a cell deleted in the meantime reads as null and is not called.
    if (m_hoveredCell)
        m_hoveredCell->hoverExited();
    m_hoveredCell = cell;
    if (cell)
        cell->hoverEntered();
}

void AssetGridContentView::leaveEvent(QEvent *event) {
    setHoveredCell(nullptr);
    QWidget::leaveEvent(event);
}

void AssetGridContentView::contextMenuEvent(QContextMenuEvent *event) {
    // A key asks for the selection's menu; a click for the menu of the asset under the pointer.
    const bool fromKeyboard = event->reason() == QContextMenuEvent::Keyboard;
    if (!fromKeyboard) {
        const std::optional<Uuid> hit = m_gridView.layout().itemAt(event->pos());
        if (!hit)
            return;
        // A right click inside the selection keeps all of it for the menu; one outside first
        // selects that asset alone.
        if (!m_gridView.selectedAssetIDs().contains(*hit))
            m_gridView.setSelection({*hit});
    }
    const QList<Uuid> selection = m_gridView.selectionInDisplayOrder();
    if (selection.isEmpty())
        return;
    const std::unique_ptr<QMenu> menu = makeContextMenu(selection, true);
    // The menu comes back empty when the library no longer has the first asset; there is nothing
    // to open then.
    if (menu->isEmpty())
        return;
    std::optional<QPoint> keyboardAnchor;
    if (fromKeyboard)
        keyboardAnchor = mapToGlobal(keyboardMenuAnchor(selection));
    execContextMenu(*menu, *event, keyboardAnchor);
}

QPoint AssetGridContentView::keyboardMenuAnchor(const QList<Uuid> &selection) {
    // The middle of the first selected asset in view, brought into view when none is.
    QRectF visible = m_gridView.documentVisibleRect();
    const QList<Uuid> inView = m_gridView.layout().visibleAssetIDs(visible);
    const auto shown = std::find_if(selection.cbegin(), selection.cend(),
                                    [&inView](const Uuid &id) { return inView.contains(id); });
    const Uuid anchor = shown != selection.cend() ? *shown : selection.first();
    if (shown == selection.cend()) {
        m_gridView.scrollToAsset(anchor);
        // Scrolling moved the visible part, so it is read again before the anchor is placed in it.
        visible = m_gridView.documentVisibleRect();
    }
    // Cut to the visible part so that the menu opens on screen: with 0 to 600 in view, a frame
    // from 500 to 900 gives the middle of 500 to 600, which is 550. An asset without a frame, or
    // one outside the view, falls back to the middle of the view.
    const QRectF frame = m_gridView.layout().itemFrame(anchor).value_or(visible).intersected(visible);
    return (frame.isEmpty() ? visible : frame).center().toPoint();
}

// ---- Keyboard ----

void AssetGridContentView::keyPressEvent(QKeyEvent *event) {
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        return;
    }
    if (event->matches(QKeySequence::Copy)) {
        copy();
        return;
    }
    const QSet<Uuid> &selection = m_gridView.selectedAssetIDs();
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Return opens a preview only for a single selected asset, while Space takes the first of
        // several. The key is used up in either case.
        if (selection.size() == 1)
            emit m_gridView.gridDidRequestPreview(*selection.cbegin());
        return;
    case Qt::Key_Space:
        // The key the menu's "Open Preview" shows: the first selected asset, as the menu item opens.
        if (!selection.isEmpty() && !event->isAutoRepeat())
            openPreview(m_gridView.selectionInDisplayOrder());
        return;
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        deleteSelection();
        return;
    case Qt::Key_Escape:
        // Escape works in two steps: the first press clears the selection, and the next one, with
        // nothing selected, asks to clear the search.
        if (!selection.isEmpty())
            m_gridView.setSelection({});
        else
            emit m_gridView.gridDidRequestClearSearch();
        return;
    case Qt::Key_Up:
        moveSelection(GridDirection::up);
        return;
    case Qt::Key_Down:
        moveSelection(GridDirection::down);
        return;
    case Qt::Key_Left:
        moveSelection(GridDirection::left);
        return;
    case Qt::Key_Right:
        moveSelection(GridDirection::right);
        return;
    default:
        // QWidget ignores the event, which lets the parent widgets handle keys the grid has no use
        // for.
        QWidget::keyPressEvent(event);
    }
}

void AssetGridContentView::selectAll() { m_gridView.selectAll(); }

void AssetGridContentView::copy() {
    if (canPerformEditCommand("copy"))
        copyToClipboard(m_gridView.selectionInDisplayOrder());
}

void AssetGridContentView::deleteSelection() {
    if (canPerformEditCommand("deleteSelection"))
        moveToTrash(m_gridView.selectionInDisplayOrder());
}

// The one rule for both the window's Edit menu and the keys, as copy() and deleteSelection() ask
// it before acting. The names must match those invokable methods; an unknown name gives false.
bool AssetGridContentView::canPerformEditCommand(const QByteArray &slot) const {
    const bool hasSelection = !m_gridView.selectedAssetIDs().isEmpty();
    if (slot == "copy")
        return hasSelection;
    // In the trash the assets are already there.
    if (slot == "deleteSelection")
        return hasSelection && m_gridView.currentSidebarItem.kind != SidebarItem::Kind::trash;
    return slot == "selectAll";
}

void AssetGridContentView::moveSelection(GridDirection direction) {
    const QList<Uuid> selection = m_gridView.selectionInDisplayOrder();
    std::optional<Uuid> target;
    if (selection.isEmpty()) {
        // Without a selection the arrows would do nothing, and a keyboard user could never pick one asset.
        target = firstAssetInView();
    } else if (selection.size() == 1) {
        // At the grid's edge there is no neighbour, the target stays empty and the selection does
        // not change.
        target = m_gridView.layout().neighbor(direction, selection.first());
    } else {
        // Several selected (Select All): the step starts from the selected asset furthest that way, and
        // at the grid's edge the selection narrows to that one.
        const bool forward = direction == GridDirection::down || direction == GridDirection::right;
        // With the 2nd, 5th and 9th assets selected, down and right start from the 9th, up and
        // left from the 2nd.
        const Uuid from = forward ? selection.last() : selection.first();
        target = m_gridView.layout().neighbor(direction, from).value_or(from);
    }
    if (!target)
        return;
    m_gridView.setSelection({*target});
    m_gridView.scrollToAsset(*target);
}

std::optional<Uuid> AssetGridContentView::firstAssetInView() const {
    const QList<Uuid> inView = m_gridView.layout().visibleAssetIDs(m_gridView.documentVisibleRect());
    return inView.isEmpty() ? std::nullopt : std::optional<Uuid>(inView.first());
}

// ---- Trash and restore with undo ----

namespace {

// Both directions pass through here, so a trash and a restore are filtered, recorded and applied
// alike.
void applyWithUndo(AssetGridServices &services, TrashUndoCommand::Direction direction, const QSet<Uuid> &ids) {
    // Only the assets whose state changes are recorded, so an undo never flips the others.
    const QSet<Uuid> changing = TrashUndoCommand::changing(services.library, direction, ids);
    if (changing.isEmpty()) {
        // Nothing changes state, so no empty undo step is pushed, but listeners are still told to
        // refresh.
        services.library.notifyAssetsDidChange(false);
        return;
    }
    // QUndoStack::push runs the command's redo at once, so the change is made there and must not
    // be applied a second time. Without a stack it is applied directly and cannot be undone.
    if (services.undoStack)
        services.undoStack->push(new TrashUndoCommand(services.library, direction, changing));
    else
        TrashUndoCommand::apply(services.library, direction, changing);
}

} // namespace

void AssetGridContentView::moveToTrashWithUndo(const QSet<Uuid> &assetIDs) {
    applyWithUndo(services(), TrashUndoCommand::Direction::toTrash, assetIDs);
}

void AssetGridContentView::restoreFromTrashWithUndo(const QSet<Uuid> &assetIDs) {
    applyWithUndo(services(), TrashUndoCommand::Direction::fromTrash, assetIDs);
}

void AssetGridContentView::moveToTrash(const QList<Uuid> &assetIDs) {
    services().sounds.play(SoundEvent::trashItem);
    moveToTrashWithUndo(QSet<Uuid>(assetIDs.cbegin(), assetIDs.cend()));
    // Cleared last, since the ids are needed until the change has been made.
    m_gridView.setSelection({});
}

void AssetGridContentView::restoreFromTrash(const QList<Uuid> &assetIDs) {
    restoreFromTrashWithUndo(QSet<Uuid>(assetIDs.cbegin(), assetIDs.cend()));
}

// Other sidebar kinds give none, which moveToFolder() takes to mean that there is no folder to
// take assets out of.
std::optional<Uuid> AssetGridContentView::currentFolderID() const {
    if (m_gridView.currentSidebarItem.kind != SidebarItem::Kind::folder)
        return std::nullopt;
    return m_gridView.currentSidebarItem.id;
}

} // namespace tarvel
