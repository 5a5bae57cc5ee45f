#pragma once

#include "model/asset.h"

#include <QList>
#include <QString>

namespace tarvel {

// Assets of one library whose files are byte-identical (same content digest).
struct DuplicateGroup {
    QString id;          // the digest all the assets share; identifies the group
    QList<Asset> assets; // two or more, oldest `dateAdded` first: the first is the one to keep

    // Bytes freed by keeping only the first asset: the sizes of all the others; 0 for fewer than two.
    qint64 potentialSavings() const;

    bool operator==(const DuplicateGroup &) const = default;
};

} // namespace tarvel
