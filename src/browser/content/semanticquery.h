#pragma once

#include <QString>

namespace tarvel {

// Whether a search text reads like natural language worth a semantic ranking: semantic search is on, the
// trimmed text has at least 3 characters, it does not look like a file name (its last "."-separated piece
// has more than 4 characters) and it is no "tag:" or "type:" query.
bool isSemanticQuery(const QString &searchText, bool semanticSearchEnabled);

} // namespace tarvel
