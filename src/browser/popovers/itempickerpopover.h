#pragma once

#include "browser/popovers/popoverframe.h"
#include "browser/popovers/popoversearchlist.h"
#include "model/tagcolor.h"

#include <QObject>
#include <QSet>

namespace tarvel {

class LibraryManager;

// What the inspector's tag and folder pickers share: a search box over every tag (folder) of the open
// library with a checkmark on the checked ones. A click on a row toggles it and reports the change; a
// name that no item has in any letter case offers a "Create" row, whose use is reported to the owner
// (who creates the item), after which the list is read again from the library and the box emptied.
// The picker changes no library data itself. Closing keeps the typed text and the list.
class ItemPickerPopover : public QObject {
    Q_OBJECT

public:
    void present(QWidget *anchor, DropdownEdge edge = DropdownEdge::bottom);
    void dismiss() { m_frame.dismiss(); }
    bool isShown() const { return m_frame.isShown(); }

    // The checked ids; the owner may replace them at any time.
    const QSet<Uuid> &selectedIDs() const { return m_selected; }
    void setSelectedIDs(const QSet<Uuid> &ids);
    // Reads the items again from the library (the typed text stays, the list shows every item).
    void reloadItems();

    PopoverFrame &frame() { return m_frame; }
    PopoverSearchList &list() const { return *m_list; }

signals:
    // A row was checked (the id has just been added to selectedIDs()) or unchecked (just removed).
    void itemSelected(const Uuid &id);
    void itemDeselected(const Uuid &id);
    void closed();

protected:
    // `placeholderText` is the row shown while the library has no items and nothing is typed; empty for
    // none. Subclasses call reloadItems() once they are built.
    ItemPickerPopover(LibraryManager &library, QSet<Uuid> selected, const QString &placeholderText,
                      QObject *parent);

    LibraryManager &library() const { return m_library; }
    virtual QList<PopoverListItem> libraryItems() const = 0;
    // The owner is asked to create an item of this name (trimmed, its case kept).
    virtual void requestCreate(const QString &name) = 0;

private:
    void toggle(const Uuid &id);
    void create(const QString &name);
    // Gives the search field the keyboard again after a row was used.
    void keepTypingInSearch();
    void updateBodyHeight();

    LibraryManager &m_library;
    QSet<Uuid> m_selected;
    PopoverFrame m_frame;
    PopoverSearchList *m_list;
};

// The inspector's tag picker. A created tag gets one of the seventeen tag colours at random.
class TagSearchPopover final : public ItemPickerPopover {
    Q_OBJECT

public:
    TagSearchPopover(LibraryManager &library, QSet<Uuid> selectedTagIDs, QObject *parent = nullptr);

signals:
    void createTagRequested(const QString &name, TagColor color);

protected:
    QList<PopoverListItem> libraryItems() const override;
    void requestCreate(const QString &name) override;
};

// The inspector's folder picker: every folder of the library, nested ones included, in one flat list.
class FolderSearchPopover final : public ItemPickerPopover {
    Q_OBJECT

public:
    FolderSearchPopover(LibraryManager &library, QSet<Uuid> selectedFolderIDs, QObject *parent = nullptr);

signals:
    void createFolderRequested(const QString &name);

protected:
    QList<PopoverListItem> libraryItems() const override;
    void requestCreate(const QString &name) override;
};

// One of the seventeen tag colours, drawn uniformly at random, for a tag made from a search text.
TagColor randomTagColor();

} // namespace tarvel
