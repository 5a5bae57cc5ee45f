#pragma once

#include <QString>

namespace tarvel {

// One of the tables that link assets to folders or tags: a row per link, the asset's id in "assetID"
// beside the linked id.
struct AssetLinkTable {
    QString table;
    QString linkedColumn;

    static const AssetLinkTable tags;
    static const AssetLinkTable folders;
};

inline const AssetLinkTable AssetLinkTable::tags{QStringLiteral("assetTags"), QStringLiteral("tagID")};
inline const AssetLinkTable AssetLinkTable::folders{QStringLiteral("assetFolders"),
                                                    QStringLiteral("folderID")};

} // namespace tarvel
