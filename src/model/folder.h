#pragma once

#include "platform/json.h"
#include "platform/uuid.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace tarvel {

// A named collection inside a library; assets list the folders that hold them in `folderIDs`.
// Equality covers every field, so a renamed copy differs from the original; identity is `id`.
struct Folder {
    Uuid id;
    QString name;
    // Folders the app creates are top-level; a parent read from the database is kept as it is.
    std::optional<Uuid> parentID;
    qint64 sortOrder = 0;
    QDateTime dateCreated;

    // "parentID" is left out when there is no parent.
    QJsonObject toJson() const;
    // "parentID" may be missing or null; the other members are required; other members are ignored.
    // Throws json::DecodeError naming the key.
    static Folder fromJson(const json::ObjectReader &reader);

    bool operator==(const Folder &) const = default;
};

size_t qHash(const Folder &folder, size_t seed = 0);

} // namespace tarvel
