#pragma once

#include "model/librarycolor.h"
#include "platform/json.h"
#include "platform/uuid.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QUrl>

namespace tarvel {

// One library folder as the registry of known libraries records it. Every field takes part in
// equality, so a renamed or recoloured copy is a different value of the same library (same `id`).
struct Library {
    Uuid id;
    QString name;
    QUrl path; // the library folder itself, a file URL
    QDateTime dateCreated;
    QDateTime lastOpened;
    LibraryColor color = LibraryColor::blue;

    // The library's database file: "tarvel.sqlite", or the former "quarn.sqlite" when only that
    // one exists. Nothing is moved; a library with neither gets the new name.
    QUrl databaseURL() const;

    // The registry's form: all six members, dates as plain seconds since 2001.
    QJsonObject toJson() const;
    // "color" may be missing or null (blue); every other member is required. Other members are ignored.
    static Library fromJson(const json::ObjectReader &reader);

    bool operator==(const Library &) const = default;
};

size_t qHash(const Library &library, size_t seed = 0);

} // namespace tarvel
