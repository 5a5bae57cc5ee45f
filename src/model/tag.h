#pragma once

#include "model/tagcolor.h"
#include "platform/json.h"
#include "platform/uuid.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

namespace tarvel {

// A user's label for assets. Assets refer to tags only by `id`, so renaming or recolouring a tag
// touches no asset. Equality covers every field; identity is `id`.
struct Tag {
    Uuid id;
    QString name;
    TagColor color = TagColor::gray;
    QDateTime dateCreated;

    // Exactly the members "id", "name", "color" and "dateCreated".
    QJsonObject toJson() const;
    // All four members are required and "color" must be a stored colour text; there is no default
    // colour. Other members are ignored. Throws json::DecodeError naming the key.
    static Tag fromJson(const json::ObjectReader &reader);

    bool operator==(const Tag &) const = default;
};

size_t qHash(const Tag &tag, size_t seed = 0);

} // namespace tarvel
