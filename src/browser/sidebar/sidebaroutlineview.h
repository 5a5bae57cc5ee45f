#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

#include <optional>

namespace tarvel {

class KeyboardFocusRing;
class LibraryManager;
class LibrarySwitcherCell;
class SidebarDataSource;

// The list of sidebar rows: it makes one widget per row of the data source (the switcher, spacers, the
// divider, the section header and the collection rows), stacks them at their heights, and hands clicks,
// keys, secondary clicks and drags to the data source. A click on the library switcher is reported
// (librarySwitcherClicked) and never selects the row.
class SidebarOutlineView final : public QWidget {
    Q_OBJECT

public:
    SidebarOutlineView(SidebarDataSource &dataSource, LibraryManager &library, QWidget *parent = nullptr);

    // The row at a point of the outline; none below the last row.
    std::optional<int> rowAt(const QPoint &point) const;
    QRect rowRect(int row) const;
    QWidget *rowWidget(int row) const;
    // The first row's switcher, while there is one.
    LibrarySwitcherCell *librarySwitcher() const;
    int rowCount() const { return int(m_rows.size()); }
    int contentHeight() const;
    // Configures every row again from the data source: titles, counts, selection, the switcher.
    void refreshRows();

    QSize sizeHint() const override;

signals:
    // The switcher row was clicked; `anchor` is its panel.
    void librarySwitcherClicked(QWidget *anchor);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void rebuildRows();
    void layoutRows();
    void updateSelectionLooks();
    void updateDropHighlight(std::optional<int> row);
    void moveSelection(int step);

    SidebarDataSource &m_dataSource;
    LibraryManager &m_library;
    QList<QPointer<QWidget>> m_rows;
    std::optional<int> m_highlightedRow;
    // The outline takes the focus as a whole; its ring is drawn on the selected row, which the arrows move.
    KeyboardFocusRing *m_focusRing;
};

} // namespace tarvel
