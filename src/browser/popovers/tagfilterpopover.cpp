/*
 * Keeps the set of ticked tag ids and shows it in a popover built from a searchable list and two
 * fixed rows. m_selected is the one source: after each change the list's checkmarks and the state
 * of the clear row are set from it again. Changes made through the rows emit filterChanged(),
 * while setFilter() and setSelectedTags() stay silent, so a caller can load its filter without
 * hearing it back.
 */
#include "browser/popovers/tagfilterpopover.h"

#include "browser/popovers/itempickerpopover.h"
#include "browser/popovers/popoverrow.h"
#include "browser/popovers/popoversearchlist.h"
#include "design/tokencolors.h"
#include "library/librarymanager.h"
#include "model/searchfilter.h"

#include <QLineEdit>

namespace tarvel {

namespace {
constexpr int rowGap = 4; // around the dividers
} // namespace

// The frame's body is the parent of all the views, so m_frame must stay declared before them in
// the class: members are initialised in that order.
TagFilterPopover::TagFilterPopover(LibraryManager &library, QObject *parent)
    : QObject(parent)
    , m_library(library)
    , m_frame(DropdownPanel::Elevation::large, DropdownTopCorrection::allowed)
    , m_list(new PopoverSearchList(QStringLiteral("No tags created"), &m_frame.body()))
    , m_divider(new PopoverDivider(1, &m_frame.body()))
    , m_manageRow(new PopoverRow(QStringLiteral("Manage Tags"), PopoverRowMark::icon(QStringLiteral("gearshape")),
                                 &m_frame.body()))
    , m_clearDivider(new PopoverDivider(1, &m_frame.body()))
    , m_clearRow(makeClearFilterRow(&m_frame.body())) {
    m_frame.setInitialFocus(&m_list->searchField());
    connect(m_list, &PopoverSearchList::itemClicked, this, &TagFilterPopover::toggleTag);
    connect(m_list, &PopoverSearchList::createClicked, this, &TagFilterPopover::createTag);
    // Typing changes the number of rows, and everything under the list has to move with it.
    connect(m_list, &PopoverSearchList::contentHeightChanged, this, &TagFilterPopover::layoutBody);
    connect(m_manageRow, &PopoverRow::clicked, this, &TagFilterPopover::manageTags);
    connect(m_clearRow, &PopoverRow::clicked, this, &TagFilterPopover::clearFilter);
    connect(&m_frame, &PopoverFrame::dismissed, this, [this] {
        // Emptied before closed() goes out, so a receiver finds the list unfiltered.
        m_list->setSearchText(QString());
        emit closed();
    });
    loadTags();
    updateClearRow();
}

void TagFilterPopover::setFilter(const SearchFilter &filter) { setSelectedTags(filter.selectedTags); }

void TagFilterPopover::applyTo(SearchFilter &filter) const { filter.selectedTags = m_selected; }

void TagFilterPopover::setSelectedTags(const QSet<Uuid> &ids) {
    m_selected = ids;
    m_list->setCheckedIDs(m_selected);
    updateClearRow();
}

// Tags, clear row and body height are brought up to date before the frame is shown.
void TagFilterPopover::present(QWidget *anchor, DropdownEdge edge) {
    loadTags();
    updateClearRow();
    layoutBody();
    m_frame.present(anchor, edge);
}

// Reads the library's tags afresh and puts the ticks back from m_selected, which is not pruned
// here.
void TagFilterPopover::loadTags() {
    QList<PopoverListItem> items;
    for (const Tag &tag : m_library.tags.get())
        items.append({tag.id, tag.name, PopoverRowMark::colorBar(colors::tagColor(tag.color))});
    m_list->setItems(items);
    m_list->setCheckedIDs(m_selected);
    layoutBody();
}

void TagFilterPopover::toggleTag(const Uuid &id) {
    // remove() returns false when the id was not in the set, and only then is it inserted: with A
    // and B ticked, toggling A leaves B.
    if (!m_selected.remove(id))
        m_selected.insert(id);
    m_list->setCheckedIDs(m_selected);
    updateClearRow();
    emit filterChanged();
}

void TagFilterPopover::clearFilter() {
    m_selected.clear();
    m_list->setCheckedIDs(m_selected);
    updateClearRow();
    emit filterChanged();
}

void TagFilterPopover::createTag(const QString &name) {
    if (name.isEmpty())
        return;
    m_library.createTag(name, randomTagColor());
    // The list holds a copy of the tags, so it is filled again after the creation. Emptying the
    // search afterwards brings the other tags back into view.
    loadTags();
    m_list->setSearchText(QString());
}

void TagFilterPopover::manageTags() {
    m_frame.dismiss();
    emit manageTagsRequested();
}

// Clearing is offered only while something is ticked; a disabled row ignores the pointer.
void TagFilterPopover::updateClearRow() { m_clearRow->setEnabled(!m_selected.isEmpty()); }

// Stacks the views from the top and gives the frame the sum: the list's height + 74 + two insets.
// Three tags and no search text make a list of 28 + 2 + 90 = 120, so the body is 194 plus the
// insets.
void TagFilterPopover::layoutBody() {
    const int width = DropdownPanel::bodyWidth;
    const int rowWidth = width - 2 * DropdownPanel::bodyInset;
    int y = DropdownPanel::bodyInset;
    // At x = 0 and full width, because the list insets its own box and rows. Resizing it only lays
    // out its rows and emits no contentHeightChanged(), so this does not call itself again.
    m_list->setGeometry(0, y, width, m_list->contentHeight());
    y += m_list->contentHeight() + rowGap;
    m_divider->setGeometry(DropdownPanel::bodyInset, y, rowWidth, 1);
    y += 1 + rowGap;
    m_manageRow->setGeometry(DropdownPanel::bodyInset, y, rowWidth, PopoverRow::rowHeight);
    y += PopoverRow::rowHeight + rowGap;
    m_clearDivider->setGeometry(DropdownPanel::bodyInset, y, rowWidth, 1);
    y += 1 + rowGap;
    m_clearRow->setGeometry(DropdownPanel::bodyInset, y, rowWidth, PopoverRow::rowHeight);
    y += PopoverRow::rowHeight + DropdownPanel::bodyInset;
    m_frame.setBodyHeight(y);
}

} // namespace tarvel
