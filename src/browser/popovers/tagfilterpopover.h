#pragma once

#include "browser/popovers/popoverframe.h"
#include "platform/uuid.h"

#include <QObject>
#include <QSet>

namespace tarvel {

class LibraryManager;
class PopoverRow;
class PopoverSearchList;
struct SearchFilter;

// The dropdown of the toolbar's tag buttons: a search box over the library's tags, any number of which
// can be ticked, a row that creates a tag from the typed name, "Manage Tags" and "Clear Filter". Each
// tick, untick and clear reports the whole ticked set through filterChanged() while the popover stays
// open. The tags are read from the library at every present() and after a creation; the popover writes
// to the library only to create a tag (not ticked, nothing reported). Closing empties the search box.
//
// How the toolbar uses it:
//   connect(&tags, &TagFilterPopover::filterChanged, ..., [&] { tags.applyTo(filter); ... });
//   connect(&tags, &TagFilterPopover::manageTagsRequested, ..., open the tag manager);
//   on click: tags.setFilter(filter); tags.present(button);   (a click on the button closes it)
class TagFilterPopover final : public QObject {
    Q_OBJECT

public:
    explicit TagFilterPopover(LibraryManager &library, QObject *parent = nullptr);

    // Takes the filter's ticked tags (shown at the next present()).
    void setFilter(const SearchFilter &filter);
    // Writes the ticked tags into `filter`.
    void applyTo(SearchFilter &filter) const;

    void present(QWidget *anchor, DropdownEdge edge = DropdownEdge::bottom);
    void dismiss() { m_frame.dismiss(); }
    bool isShown() const { return m_frame.isShown(); }

    // Ids of tags the library no longer has stay ticked and are passed on.
    const QSet<Uuid> &selectedTags() const { return m_selected; }
    void setSelectedTags(const QSet<Uuid> &ids);

    // What the rows do.
    void toggleTag(const Uuid &id);
    void clearFilter();
    void createTag(const QString &name);
    void manageTags();

    // The views, for tests and for looking at.
    PopoverFrame &frame() { return m_frame; }
    PopoverSearchList &list() const { return *m_list; }
    PopoverRow &manageTagsRow() const { return *m_manageRow; }
    PopoverRow &clearFilterRow() const { return *m_clearRow; }

signals:
    void filterChanged();
    // "Manage Tags" was clicked; the popover has closed already.
    void manageTagsRequested();
    void closed();

private:
    void loadTags();
    void layoutBody();
    void updateClearRow();

    LibraryManager &m_library;
    QSet<Uuid> m_selected;
    PopoverFrame m_frame;
    PopoverSearchList *m_list;
    QWidget *m_divider;
    PopoverRow *m_manageRow;
    QWidget *m_clearDivider;
    PopoverRow *m_clearRow;
};

} // namespace tarvel
