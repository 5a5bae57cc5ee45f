// The sidebar's list of rows and its mouse, keyboard and drag handling.

#include "browser/sidebar/sidebaroutlineview.h"

#include "browser/grid/assetidsmime.h"
#include "browser/sidebar/libraryswitchercell.h"
#include "browser/sidebar/sidebardatasource.h"
#include "browser/sidebar/sidebardividerview.h"
#include "browser/sidebar/sidebaritemrules.h"
#include "browser/sidebar/sidebarrowcell.h"
#include "browser/sidebar/sidebarsectionheaderview.h"
#include "design/appiconbutton.h"
#include "design/contextmenukeys.h"
#include "design/keyboardfocusring.h"
#include "library/librarymanager.h"
#include "shell/tabstops.h"

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QMenu>
#include <QMimeData>
#include <QPointer>

#include <algorithm>

namespace tarvel {

// Keeps a column of child widgets in step with the data source's nodes, one widget per node in the
// same order, so one row number indexes both m_rows and rootNodes(). Changes arrive as signals: a
// reloaded tree makes the rows again, a row change refills them, and selection and drop signals
// alter only the looks of the row cells. Input goes the other way: rowAt turns a point into a row
// number, and the data source decides what that row allows. Places are computed from the node
// heights and not from the widgets, so hit testing, layout and size hint agree.
SidebarOutlineView::SidebarOutlineView(SidebarDataSource &dataSource, LibraryManager &library, QWidget *parent)
    : QWidget(parent)
    , m_dataSource(dataSource)
    , m_library(library)
    , m_focusRing(new KeyboardFocusRing(this)) {
    // Without this Qt delivers none of the drag and drop events handled below.
    setAcceptDrops(true);
    setFocusPolicy(Qt::StrongFocus);
    enableContextMenuKeys();
    // The selected row draws the ring while the outline shows it.
    connect(m_focusRing, &KeyboardFocusRing::shownChanged, this, &SidebarOutlineView::updateSelectionLooks);
    // A reloaded tree can hold other nodes, so the widgets themselves are matched up again;
    // rowsChanged keeps the widgets and only fills them anew.
    connect(&m_dataSource, &SidebarDataSource::treeReloaded, this, &SidebarOutlineView::rebuildRows);
    connect(&m_dataSource, &SidebarDataSource::rowsChanged, this, &SidebarOutlineView::refreshRows);
    connect(&m_dataSource, &SidebarDataSource::selectionChanged, this, &SidebarOutlineView::updateSelectionLooks);
    connect(&m_dataSource, &SidebarDataSource::dropHighlightChanged, this, &SidebarOutlineView::updateDropHighlight);
    // The row is looked up when the signal comes. A number out of range gives null and a row of
    // another kind fails the cast, so in both cases nothing plays.
    connect(&m_dataSource, &SidebarDataSource::dropAccepted, this, [this](int row) {
        if (auto *cell = qobject_cast<SidebarRowCell *>(rowWidget(row)))
            cell->playDropScale();
    });
    connect(&m_dataSource, &SidebarDataSource::dropRejected, this, [this](int row) {
        if (auto *cell = qobject_cast<SidebarRowCell *>(rowWidget(row)))
            cell->playDropWiggle();
    });
    // The signals tell only of later changes, so the first set of rows is built here.
    rebuildRows();
}

// Sorts the old widgets into those to keep and those to delete, walks the nodes taking a kept
// widget or making a new one, and then deletes the kept ones that no node claimed. Tab order,
// contents and geometry come last because they need the finished m_rows.
void SidebarOutlineView::rebuildRows() {
    // The rows that hold controls of their own (the switcher, a section's "+") stay for the same node: a
    // card over the window gives the keyboard back to the control it came from once it closes, and the
    // folder the card just made rebuilds the rows before that.
    QList<QPointer<QWidget>> keptSwitcher;
    QList<QPointer<SidebarSectionHeaderView>> keptHeaders;
    for (const QPointer<QWidget> &row : std::as_const(m_rows)) {
        if (qobject_cast<LibrarySwitcherCell *>(row))
            keptSwitcher.append(row);
        else if (auto *header = qobject_cast<SidebarSectionHeaderView *>(row))
            keptHeaders.append(header);
        else
            delete row.data();
    }
    m_rows.clear();
    // The number belonged to the old rows. Left in place, the next highlight change would switch
    // off whichever cell now has that number.
    m_highlightedRow.reset();
    // The header's callback captures this guarded pointer, which turns null when the data source
    // is destroyed; a press after that does nothing.
    QPointer<SidebarDataSource> dataSource(&m_dataSource);
    for (const SidebarNode &node : m_dataSource.rootNodes()) {
        QWidget *widget = nullptr;
        switch (node.type) {
        case SidebarNode::Type::librarySwitcher: {
            // A kept switcher leaves the case here, before the connect below, so that one press
            // does not emit the signal twice.
            if (!keptSwitcher.isEmpty()) {
                widget = keptSwitcher.takeFirst();
                break;
            }
            auto *switcher = new LibrarySwitcherCell(this);
            connect(switcher, &LibrarySwitcherCell::pressed, this,
                    [this, switcher] { emit librarySwitcherClicked(switcher); });
            widget = switcher;
            break;
        }
        case SidebarNode::Type::item:
            widget = new SidebarRowCell(this);
            break;
        case SidebarNode::Type::section: {
            SidebarSectionHeaderView *header = nullptr;
            // Headers are matched by their section and not by position, so a section that moved
            // within the tree still gets its own header back.
            const auto same = std::find_if(keptHeaders.begin(), keptHeaders.end(), [&node](const auto &kept) {
                return kept && kept->section() == node.section;
            });
            if (same != keptHeaders.end())
                header = keptHeaders.takeAt(same - keptHeaders.begin());
            else
                header = new SidebarSectionHeaderView(this);
            const SidebarSection section = node.section;
            // Runs for a kept header as well as for a new one.
            header->configure(section, [dataSource, section] {
                if (dataSource)
                    dataSource->requestNewItem(section);
            });
            widget = header;
            break;
        }
        case SidebarNode::Type::divider:
            widget = new SidebarDividerView(this);
            break;
        case SidebarNode::Type::spacer:
        case SidebarNode::Type::spacerTight:
            // An empty widget holds the place of a spacer, so that row numbers still match the
            // node list.
            widget = new QWidget(this);
            break;
        }
        // A child added to a parent that is already visible stays hidden until it is shown.
        widget->show();
        m_rows.append(widget);
    }
    // Whatever is left had no node in the new tree. A pointer that has turned null meanwhile is
    // harmless to delete.
    for (const QPointer<QWidget> &gone : std::as_const(keptSwitcher))
        delete gone.data();
    for (const QPointer<SidebarSectionHeaderView> &gone : std::as_const(keptHeaders))
        delete gone.data();
    // Rows made now come last in the window's focus chain: Tab takes the kept and the new in the order
    // they show.
    QList<QWidget *> stops;
    for (const QPointer<QWidget> &row : std::as_const(m_rows))
        if (auto *header = qobject_cast<SidebarSectionHeaderView *>(row); header && header->canAdd())
            stops.append(header->addButton());
    tabstops::placeAfter(this, stops);
    refreshRows();
    layoutRows();
    // The size hint follows the sum of the node heights, so the surrounding layout has to ask for
    // it again.
    updateGeometry();
}

void SidebarOutlineView::refreshRows() {
    const QList<SidebarNode> &nodes = m_dataSource.rootNodes();
    // Stops at the end of the shorter list, so a node list whose length differs from the widgets'
    // is never read out of range.
    for (int row = 0; row < m_rows.size() && row < nodes.size(); ++row) {
        const SidebarNode &node = nodes[row];
        if (auto *cell = qobject_cast<SidebarRowCell *>(m_rows[row])) {
            cell->configure(node.item, m_dataSource.title(node.item), m_dataSource.visibleCount(node.item),
                            SidebarItemRules::tagColor(node.item, m_library.tags.get()));
        } else if (auto *switcher = qobject_cast<LibrarySwitcherCell *>(m_rows[row])) {
            switcher->configure(m_library.currentLibrary.get());
        }
    }
    // A cell may just have been given another item, so which one counts as selected is worked out
    // again.
    updateSelectionLooks();
}

void SidebarOutlineView::updateSelectionLooks() {
    const SidebarItem selected = m_dataSource.currentSelection();
    const bool ringShown = m_focusRing->isShown();
    for (const QPointer<QWidget> &row : std::as_const(m_rows)) {
        if (auto *cell = qobject_cast<SidebarRowCell *>(row)) {
            // Cells are compared by item and not by row number, so the selection stays with its
            // item when rows move. If no cell has the item, all of them end up unselected.
            cell->setExplicitlySelected(cell->item() == selected);
            cell->setShowsFocusRing(ringShown && cell->item() == selected);
        }
    }
}

void SidebarOutlineView::updateDropHighlight(std::optional<int> row) {
    // The old row is cleared before the new one is marked, so at most one cell is highlighted,
    // even when both are the same row. An empty value only clears.
    if (m_highlightedRow)
        if (auto *cell = qobject_cast<SidebarRowCell *>(rowWidget(*m_highlightedRow)))
            cell->setDropTargetHighlight(false);
    m_highlightedRow = row;
    if (row)
        if (auto *cell = qobject_cast<SidebarRowCell *>(rowWidget(*row)))
            cell->setDropTargetHighlight(true);
}

QWidget *SidebarOutlineView::rowWidget(int row) const {
    // Gives null for a row out of range and also for a widget that has been destroyed, so callers
    // must check.
    return row >= 0 && row < m_rows.size() ? m_rows[row].data() : nullptr;
}

LibrarySwitcherCell *SidebarOutlineView::librarySwitcher() const {
    for (const QPointer<QWidget> &row : m_rows) {
        if (auto *switcher = qobject_cast<LibrarySwitcherCell *>(row))
            return switcher;
    }
    return nullptr;
}

QRect SidebarOutlineView::rowRect(int row) const {
    const QList<SidebarNode> &nodes = m_dataSource.rootNodes();
    int y = 0;
    // Adds up the heights above the row: with heights 30, 8 and 28, row 2 starts at 38 and is 28
    // high. A negative row gives an empty rectangle at the top, a row past the end one below the
    // last.
    for (int index = 0; index < row && index < nodes.size(); ++index)
        y += nodes[index].height();
    const int height = row >= 0 && row < nodes.size() ? nodes[row].height() : 0;
    return QRect(0, y, width(), height);
}

int SidebarOutlineView::contentHeight() const {
    int height = 0;
    for (const SidebarNode &node : m_dataSource.rootNodes())
        height += node.height();
    return height;
}

std::optional<int> SidebarOutlineView::rowAt(const QPoint &point) const {
    if (point.y() < 0)
        return std::nullopt;
    int y = 0;
    const QList<SidebarNode> &nodes = m_dataSource.rootNodes();
    for (int row = 0; row < nodes.size(); ++row) {
        // A row owns its upper edge but not its lower one: with heights 30 and 8, y 29 is row 0, y
        // 30 is row 1 and y 38 is no row. The x position plays no part.
        y += nodes[row].height();
        if (point.y() < y)
            return row;
    }
    return std::nullopt;
}

QSize SidebarOutlineView::sizeHint() const {
    return QSize(180, contentHeight());
}

void SidebarOutlineView::layoutRows() {
    for (int row = 0; row < m_rows.size(); ++row) {
        if (m_rows[row])
            m_rows[row]->setGeometry(rowRect(row));
    }
}

void SidebarOutlineView::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    layoutRows();
}

void SidebarOutlineView::mousePressEvent(QMouseEvent *event) {
    const std::optional<int> row = rowAt(event->position().toPoint());
    if (!row || event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const std::optional<SidebarNode> node = m_dataSource.nodeAt(*row);
    if (node && node->type == SidebarNode::Type::librarySwitcher) {
        // Handled before any selection code. The outline itself serves as the anchor if the row
        // has no widget.
        emit librarySwitcherClicked(rowWidget(*row) ? rowWidget(*row) : this);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    // A click on the row already selected does not select it a second time. The item is compared
    // only once the row is known to be selectable.
    if (m_dataSource.shouldSelectRow(*row) && m_dataSource.nodeAt(*row)->item != m_dataSource.currentSelection())
        m_dataSource.selectRow(*row);
}

void SidebarOutlineView::mouseDoubleClickEvent(QMouseEvent *event) {
    // A double click below the last row zooms the window, as on the title bar.
    if (!rowAt(event->position().toPoint()) && window()) {
        window()->isMaximized() ? window()->showNormal() : window()->showMaximized();
        return;
    }
    // Qt sends a double click in place of the second press, so without this the second of two
    // quick clicks on rows would be lost.
    mousePressEvent(event);
}

void SidebarOutlineView::moveSelection(int step) {
    const std::optional<int> selected = m_dataSource.selectedRow();
    int row = selected.value_or(0);
    // Steps over rows that refuse selection: from row 2 going down, with a divider at 3, it
    // selects row 4. It does not wrap round, and the selection stays if no row fits. With nothing
    // selected it counts from row 0, so down tries row 1 first.
    for (row += step; row >= 0 && row < rowCount(); row += step) {
        if (m_dataSource.shouldSelectRow(row)) {
            m_dataSource.selectRow(row);
            return;
        }
    }
}

void SidebarOutlineView::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Up)
        moveSelection(-1);
    else if (event->key() == Qt::Key_Down)
        moveSelection(1);
    else
        QWidget::keyPressEvent(event);
}

void SidebarOutlineView::contextMenuEvent(QContextMenuEvent *event) {
    // A key asks for the selected row's menu; a click for the menu of the row under the pointer.
    const bool fromKeyboard = event->reason() == QContextMenuEvent::Keyboard;
    const std::optional<int> row = fromKeyboard ? m_dataSource.selectedRow() : rowAt(event->pos());
    if (!row)
        return;
    // The menu is owned here and lives until execContextMenu returns; null means there is nothing
    // to show.
    std::unique_ptr<QMenu> menu = m_dataSource.contextMenuForRow(*row);
    if (menu)
        execContextMenu(*menu, *event, mapToGlobal(rowRect(*row).center()));
}

void SidebarOutlineView::dragEnterEvent(QDragEnterEvent *event) {
    // Must run before the accept below, because it may ignore the event.
    dragMoveEvent(event);
    // Enter must be accepted for moves to follow, even over a row that refuses.
    event->accept();
}

void SidebarOutlineView::dragMoveEvent(QDragMoveEvent *event) {
    const std::optional<int> row = rowAt(event->position().toPoint());
    if (!row) {
        // The pointer can be below the last row without leaving the widget, so no leave event
        // would end the drag's state there.
        m_dataSource.dragDidEnd();
        event->ignore();
        return;
    }
    // The source is null when the drag comes from another application, so the last argument tells
    // whether it began in this one.
    const SidebarDataSource::DropOperation operation =
        m_dataSource.validateDrop(*row, event->mimeData(), event->source() != nullptr);
    if (operation == SidebarDataSource::DropOperation::none) {
        // The answer holds for the whole row, so Qt may hold back further move events until the
        // pointer leaves that rectangle.
        event->ignore(rowRect(*row));
        return;
    }
    event->setDropAction(operation == SidebarDataSource::DropOperation::copy ? Qt::CopyAction : Qt::MoveAction);
    event->accept(rowRect(*row));
}

void SidebarOutlineView::dragLeaveEvent(QDragLeaveEvent *event) {
    QWidget::dragLeaveEvent(event);
    m_dataSource.dragDidEnd();
}

void SidebarOutlineView::dropEvent(QDropEvent *event) {
    const std::optional<int> row = rowAt(event->position().toPoint());
    const bool fromThisProcess = event->source() != nullptr;
    // A drag without the asset ids format counts as files, which are copied; asset ids are moved.
    const bool isFiles = !event->mimeData()->hasFormat(AssetIDsMime::format);
    if (row && m_dataSource.acceptDrop(*row, event->mimeData(), fromThisProcess)) {
        event->setDropAction(isFiles ? Qt::CopyAction : Qt::MoveAction);
        event->accept();
    } else {
        // Qt sends no leave event after a drop, so a refused one has to end the drag's state here.
        m_dataSource.dragDidEnd();
        event->ignore();
    }
}

} // namespace tarvel
