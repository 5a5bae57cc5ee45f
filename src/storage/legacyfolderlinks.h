#pragma once

#include "platform/result.h"
#include "storage/sqliteconnection.h"

namespace tarvel::legacyfolderlinks {

// Whether every asset filed in the legacy column `assets.folderID` already has that link in
// `assetFolders`, byte for byte as the schema step's copy compares them; false also when it cannot
// tell cheaply (ids of another type than text, or not 36 characters long), so that the copy decides.
// Reads the filed assets from the `assets_folderLinks` index and the link table from its key, once
// each, and matches them in memory: the copy looks each filed asset's link up in the table, a large
// part of every open of a 100,000-asset library, and almost never has anything to add.
Result<bool> allPresent(SqliteConnection &db);

} // namespace tarvel::legacyfolderlinks
