/*
 * Rules out semantic search by cheap checks on length, dots and prefixes.
 */
#include "browser/content/semanticquery.h"

#include <QStringList>

namespace tarvel {

bool isSemanticQuery(const QString &searchText, bool semanticSearchEnabled) {
    if (!semanticSearchEnabled || searchText.isEmpty())
        return false;
    const QString trimmed = searchText.trimmed();
    if (trimmed.size() < 3)
        return false;
    if (trimmed.contains(u'.')) {
        // Empty pieces are skipped, so "red car." passes on "red car", "photo.png" fails on "png",
        // and "..." leaves no piece and fails.
        const QStringList pieces = trimmed.split(u'.', Qt::SkipEmptyParts);
        if (pieces.isEmpty() || pieces.last().size() <= 4)
            return false;
    }
    return !trimmed.startsWith(QLatin1String("tag:")) && !trimmed.startsWith(QLatin1String("type:"));
}

} // namespace tarvel
