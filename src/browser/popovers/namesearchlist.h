#pragma once

#include "platform/uuid.h"

#include <QList>
#include <QString>

namespace tarvel {

// One named entry of a searchable popover list (a tag or a folder).
struct NamedItem {
    Uuid id;
    QString name;

    bool operator==(const NamedItem &) const = default;
};

// The rows of a searchable list of names, worked out from the items and the typed text: the items
// whose lower-cased name contains the lower-cased text (trimmed of spaces and tabs), then a "Create"
// row while the trimmed text names no item in any letter case, or a single placeholder row when there
// are no items and no text and the list asks for one. Names compare by lower-casing both sides.
// Plain values: no widgets.
class NameSearchList final {
public:
    enum class RowKind { item, create, placeholder };

    explicit NameSearchList(bool placeholderWhenEmpty = false)
        : m_placeholderWhenEmpty(placeholderWhenEmpty) {}

    // Sorts `items` by lower-cased name, keeping the given order among equal names.
    void setItems(QList<NamedItem> items);
    void setSearchText(const QString &text);

    const QList<NamedItem> &items() const { return m_items; }
    const QList<NamedItem> &filteredItems() const { return m_filtered; }
    QString searchText() const { return m_searchText; }
    // The typed text trimmed of spaces and tabs, its case kept: the name a "Create" row creates.
    QString createName() const;
    bool showsCreateRow() const;
    bool showsPlaceholder() const;

    int rowCount() const;
    RowKind rowKind(int row) const;
    // The row the keyboard takes as a name is typed: the item of that name in any letter case, else the
    // first listed item, else the "Create" row (then the only one); -1 with nothing typed. "Create" is never
    // taken over a listed match: "Moo" with "Mood" listed made a new "Moo" on Return.
    int rowForTypedText() const;

    // Spaces and tabs only, at both ends; line breaks stay.
    static QString trimmedSpacesAndTabs(const QString &text);

private:
    void refilter();

    bool m_placeholderWhenEmpty;
    QList<NamedItem> m_items;
    QList<NamedItem> m_filtered;
    QString m_searchText;
};

} // namespace tarvel
