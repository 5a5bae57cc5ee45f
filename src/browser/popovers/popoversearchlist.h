#pragma once

#include "browser/popovers/namesearchlist.h"
#include "browser/popovers/popoverrow.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QWidget>

class QLineEdit;
class QScrollArea;

namespace tarvel {

// An entry of a PopoverSearchList: a name and the mark drawn before it.
struct PopoverListItem {
    Uuid id;
    QString name;
    PopoverRowMark mark;
};

// The search box and the list under it that the tag and folder pickers and the tag filter share: the
// items of NameSearchList as rows with a checkmark for the checked ids, the accent "Create" row, and an
// optional placeholder row. Up to eight rows show; more scroll. The popover owns what the rows mean:
// this view only reports clicks and tells its height.
//
// The keyboard stays in the search field, as in a search list of this desktop: Down and Up move a
// highlight over the rows (the "Create" row too), and Return uses the highlighted row as a click does.
// Typing puts the highlight on the row the text stands for (NameSearchList::rowForTypedText), so Return
// does what the ring shows; with nothing typed there is none until Down, and Up from the first row takes
// it away again.
class PopoverSearchList final : public QWidget {
    Q_OBJECT

public:
    static constexpr int searchFieldHeight = 28;
    static constexpr int maxVisibleRows = 8;
    static constexpr int itemSpacing = 2;
    static constexpr int listInset = 6; // the rows line up with the search box

    // `placeholderText` is the row shown while there are no items and no text ("No tags created"); empty
    // shows no row then.
    explicit PopoverSearchList(const QString &placeholderText, QWidget *parent = nullptr);

    void setItems(const QList<PopoverListItem> &items);
    void setCheckedIDs(const QSet<Uuid> &ids);
    void setSearchText(const QString &text);
    QString searchText() const;
    const NameSearchList &model() const { return m_model; }

    // The search box, the gap and the visible part of the list: what the popover's body must hold.
    int contentHeight() const;
    // The list's visible height and the whole height of its rows.
    int visibleListHeight() const;
    int fullListHeight() const;

    QLineEdit &searchField() const { return *m_field; }
    // The rows shown now, top first.
    QList<PopoverRow *> rows() const;
    // The highlighted row's index among rows(); -1 for none.
    int highlightedRow() const { return m_highlightedRow; }

signals:
    void itemClicked(const Uuid &id);
    void createClicked(const QString &name);
    // The rows changed in number: the popover sizes its body again.
    void contentHeightChanged();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuildRows();
    void moveHighlight(int step);
    void setHighlightedRow(int row);
    void configureRow(PopoverRow &row, int index) const;
    void rowClicked(int index);
    void layoutRows();
    void applyColors();

    NameSearchList m_model;
    QString m_placeholderText;
    QSet<Uuid> m_checked;
    QHash<Uuid, PopoverRowMark> m_marks;
    QWidget *m_searchBox;
    QLineEdit *m_field;
    QScrollArea *m_scroll;
    QWidget *m_rowsHost;
    QList<PopoverRow *> m_rows; // reused; only the first rowCount() are shown
    int m_shownRows = 0;
    int m_highlightedRow = -1;
};

} // namespace tarvel
