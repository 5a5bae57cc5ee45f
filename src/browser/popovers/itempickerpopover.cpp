/*
 * Keeps a set of checked ids and mirrors it into a searchable list that sits in a popover frame.
 * The list's signals drive it: a row click changes the set and is reported to the owner, while a
 * create request is passed on and the rows are then read afresh from the library. The concrete
 * pickers supply the rows, their marks and the signal that asks for a new item.
 */
#include "browser/popovers/itempickerpopover.h"

#include "design/tokencolors.h"
#include "library/librarymanager.h"

#include <QLineEdit>
#include <QRandomGenerator>

namespace tarvel {

TagColor randomTagColor() {
    const QList<TagColor> all = tagColorRawValues.cases();
    // bounded(n) yields 0 to n - 1, so the index is always in range as long as the list of colours
    // is not empty.
    return all[QRandomGenerator::global()->bounded(int(all.size()))];
}

// The list is a child of the frame's body, so m_frame has to be declared before m_list. No rows
// are loaded here: libraryItems() is still pure virtual while this constructor runs, so each
// subclass constructor calls reloadItems() itself.
ItemPickerPopover::ItemPickerPopover(LibraryManager &library, QSet<Uuid> selected, const QString &placeholderText,
                                     QObject *parent)
    : QObject(parent)
    , m_library(library)
    , m_selected(std::move(selected))
    , m_frame(DropdownPanel::Elevation::small, DropdownTopCorrection::allowed)
    , m_list(new PopoverSearchList(placeholderText, &m_frame.body())) {
    m_frame.setInitialFocus(&m_list->searchField());
    m_list->setCheckedIDs(m_selected);
    connect(m_list, &PopoverSearchList::itemClicked, this, &ItemPickerPopover::toggle);
    connect(m_list, &PopoverSearchList::createClicked, this, &ItemPickerPopover::create);
    connect(m_list, &PopoverSearchList::contentHeightChanged, this, &ItemPickerPopover::updateBodyHeight);
    connect(&m_frame, &PopoverFrame::dismissed, this, &ItemPickerPopover::closed);
    updateBodyHeight();
}

void ItemPickerPopover::present(QWidget *anchor, DropdownEdge edge) {
    updateBodyHeight();
    m_frame.present(anchor, edge);
}

// Emits neither itemSelected nor itemDeselected, so the owner can push its own state in without
// hearing it back as a user's change.
void ItemPickerPopover::setSelectedIDs(const QSet<Uuid> &ids) {
    m_selected = ids;
    m_list->setCheckedIDs(m_selected);
}

void ItemPickerPopover::reloadItems() {
    m_list->setItems(libraryItems());
    m_list->setCheckedIDs(m_selected);
}

void ItemPickerPopover::toggle(const Uuid &id) {
    // remove() returns whether the id was there, so one call both tests and unchecks. With {A, B}
    // checked, a click on B leaves {A}; a second click finds nothing to remove and inserts B
    // again.
    const bool wasSelected = m_selected.remove(id);
    if (!wasSelected)
        m_selected.insert(id);
    m_list->setCheckedIDs(m_selected);
    // Reported only after the set and the checkmarks are updated, so a slot that reads
    // selectedIDs() sees the new state.
    if (wasSelected)
        emit itemDeselected(id);
    else
        emit itemSelected(id);
    keepTypingInSearch();
}

void ItemPickerPopover::create(const QString &name) {
    if (name.isEmpty())
        return;
    // This emits a signal to the owner. The reload below finds the new item only if the owner has
    // added it by the time the emit returns, as a directly connected slot can. The new item is not
    // checked here; that is left to the owner.
    requestCreate(name);
    reloadItems();
    m_list->setSearchText(QString());
    keepTypingInSearch();
}

void ItemPickerPopover::keepTypingInSearch() {
    // A press on a row moves the keyboard to the scrolling list that holds it; the user goes on typing
    // in the search field.
    if (isShown())
        m_list->searchField().setFocus(Qt::OtherFocusReason);
}

void ItemPickerPopover::updateBodyHeight() {
    // The inset is counted twice, above and below the list, and the list's top is moved down by
    // one inset to match.
    const int height = DropdownPanel::bodyInset + m_list->contentHeight() + DropdownPanel::bodyInset;
    m_list->setGeometry(0, DropdownPanel::bodyInset, DropdownPanel::bodyWidth, m_list->contentHeight());
    m_frame.setBodyHeight(height);
}

TagSearchPopover::TagSearchPopover(LibraryManager &library, QSet<Uuid> selectedTagIDs, QObject *parent)
    : ItemPickerPopover(library, std::move(selectedTagIDs), QStringLiteral("No tags created"), parent) {
    reloadItems();
}

QList<PopoverListItem> TagSearchPopover::libraryItems() const {
    QList<PopoverListItem> items;
    for (const Tag &tag : library().tags.get())
        items.append({tag.id, tag.name, PopoverRowMark::colorBar(colors::tagColor(tag.color))});
    return items;
}

// The colour is drawn here, once per request, so the owner receives it together with the name.
void TagSearchPopover::requestCreate(const QString &name) { emit createTagRequested(name, randomTagColor()); }

FolderSearchPopover::FolderSearchPopover(LibraryManager &library, QSet<Uuid> selectedFolderIDs, QObject *parent)
    : ItemPickerPopover(library, std::move(selectedFolderIDs), QString(), parent) {
    reloadItems();
}

QList<PopoverListItem> FolderSearchPopover::libraryItems() const {
    QList<PopoverListItem> items;
    for (const Folder &folder : library().folders.get())
        items.append({folder.id, folder.name, PopoverRowMark::icon(QStringLiteral("sidebar_folder_default"))});
    return items;
}

void FolderSearchPopover::requestCreate(const QString &name) { emit createFolderRequested(name); }

} // namespace tarvel
