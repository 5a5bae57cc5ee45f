/*
 * Derives the rows of a searchable list from the items and the typed text. A change to either
 * rebuilds the filtered items; the row count, row kinds and keyboard row are worked out from them
 * on each call, so no further state has to be kept in step.
 */
#include "browser/popovers/namesearchlist.h"

#include <algorithm>

namespace tarvel {

// Both loops stop where the ends meet, so a text of blanks alone gives an empty string. Blanks
// inside stay: "  a b" followed by a tab becomes "a b".
QString NameSearchList::trimmedSpacesAndTabs(const QString &text) {
    const auto isBlank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

void NameSearchList::setItems(QList<NamedItem> items) {
    std::stable_sort(items.begin(), items.end(), [](const NamedItem &a, const NamedItem &b) {
        return a.name.toLower() < b.name.toLower();
    });
    m_items = std::move(items);
    refilter();
}

void NameSearchList::setSearchText(const QString &text) {
    m_searchText = text;
    refilter();
}

void NameSearchList::refilter() {
    const QString query = trimmedSpacesAndTabs(m_searchText.toLower());
    if (query.isEmpty()) {
        m_filtered = m_items;
        return;
    }
    m_filtered.clear();
    for (const NamedItem &item : std::as_const(m_items)) {
        if (item.name.toLower().contains(query))
            m_filtered.append(item);
    }
}

QString NameSearchList::createName() const { return trimmedSpacesAndTabs(m_searchText); }

bool NameSearchList::showsCreateRow() const {
    const QString name = createName().toLower();
    if (name.isEmpty())
        return false;
    return std::none_of(m_items.begin(), m_items.end(),
                        [&name](const NamedItem &item) { return item.name.toLower() == name; });
}

bool NameSearchList::showsPlaceholder() const {
    return m_placeholderWhenEmpty && m_items.isEmpty() && createName().isEmpty();
}

int NameSearchList::rowCount() const {
    if (showsPlaceholder())
        return 1;
    // With "Mood" and "Moon" as items, "moo" gives three rows, the last being "Create"; "MOOD"
    // gives just one.
    return int(m_filtered.size()) + (showsCreateRow() ? 1 : 0);
}

NameSearchList::RowKind NameSearchList::rowKind(int row) const {
    if (showsPlaceholder())
        return RowKind::placeholder;
    // The row is not checked against rowCount(): a number past the matches reads as create even
    // when that row is not shown.
    return row < m_filtered.size() ? RowKind::item : RowKind::create;
}

int NameSearchList::rowForTypedText() const {
    const QString name = createName().toLower();
    if (name.isEmpty())
        return -1;
    // An exact name need not come first: with "A moo" and "Moo" listed, typing "moo" returns row
    // 1.
    for (qsizetype row = 0; row < m_filtered.size(); ++row) {
        if (m_filtered[row].name.toLower() == name)
            return int(row);
    }
    // The first match, else "Create", the only row then (an item of the name would be listed).
    return 0;
}

} // namespace tarvel
