#pragma once

#include "library/searchattributes.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace tarvel {

// Widens and sharpens a text search over a library with two built-in tables: groups of synonyms, and
// attribute keywords ("dark", "mobile app", "dashboard", ...) that stand for values of the analysed
// attributes of an asset. The tables are built once, on first use, and never change; every operation is
// safe to call from any thread without locks, so the ranking can run them off the main thread.
class SearchVocabulary final {
public:
    SearchVocabulary() = delete;

    // The query lower-cased and trimmed first, then its synonyms and, for a query of several words, the
    // query with a known term replaced by each of its synonyms; no text twice. Empty for a blank query.
    // Callers may rely on the first term only, not on the order of the others.
    static QStringList expandSearchQuery(const QString &query);

    // Whether `term` occurs in `text` at the start of a word: `\b` followed by the literal term, as a
    // case-sensitive regular expression. Both sides are expected lower-cased by the caller.
    static bool matchesAtWordStart(QStringView term, QStringView text);

    // 0 when the query names no attribute or the asset misses one it names; otherwise 40 plus 20 for each
    // field the query filters on.
    static int attributeFilterScore(const QString &query, const SearchAttributes &asset);

    // Whether the asset holds a value that the query's attribute keywords rule out. An absent or empty
    // value never contradicts.
    static bool contradictsAttributeFilters(const QString &query, const SearchAttributes &asset);

    // Each word of the synonym groups (lower-cased) to the other words of its groups, in group order.
    static const QHash<QString, QStringList> &searchSynonymGroups();

    // Each attribute keyword to the filters it stands for, in order.
    static const QHash<QString, QList<SearchAttributeFilter>> &searchAttributeKeywords();
};

} // namespace tarvel
