/*
 * Finds a library's database file on disk and converts the library's registry entry to and from
 * JSON. The two jobs share only the record's fields: the database location is worked out from
 * `path` and is not itself part of the JSON.
 */
#include "model/library.h"

#include "model/valuehasher.h"

#include <QDir>
#include <QFileInfo>

namespace tarvel {

namespace {

const QString databaseFileName = QStringLiteral("tarvel.sqlite");
const QString formerDatabaseFileName = QStringLiteral("quarn.sqlite");

} // namespace

QUrl Library::databaseURL() const {
    // `path` has to be a file URL, since `toLocalFile` gives an empty text for other schemes.
    const QDir folder(path.toLocalFile());
    const QString current = folder.filePath(databaseFileName);
    // The current name is tested first, so it wins when both files exist. The disk is looked at on
    // each call, so the answer can change once a file is created or removed.
    if (QFileInfo::exists(current))
        return QUrl::fromLocalFile(current);
    const QString former = folder.filePath(formerDatabaseFileName);
    if (QFileInfo::exists(former))
        return QUrl::fromLocalFile(former);
    // Neither file exists, so this names a file still to be created.
    return QUrl::fromLocalFile(current);
}

QJsonObject Library::toJson() const {
    json::ObjectWriter writer;
    writer.set(QStringLiteral("id"), id);
    writer.set(QStringLiteral("name"), name);
    writer.set(QStringLiteral("path"), path);
    writer.set(QStringLiteral("dateCreated"), dateCreated, json::DateForm::Plain);
    writer.set(QStringLiteral("lastOpened"), lastOpened, json::DateForm::Plain);
    writer.set(QStringLiteral("color"), libraryColorRawValues.text(color));
    return writer.object();
}

Library Library::fromJson(const json::ObjectReader &reader) {
    Library library;
    library.id = reader.uuid(QStringLiteral("id"));
    library.name = reader.string(QStringLiteral("name"));
    library.path = reader.url(QStringLiteral("path"));
    library.dateCreated = reader.date(QStringLiteral("dateCreated"), json::DateForm::Plain);
    library.lastOpened = reader.date(QStringLiteral("lastOpened"), json::DateForm::Plain);
    // The fallback applies to this member alone; the reads above have none and fail when their
    // member is absent.
    library.color =
        libraryColorRawValues.readOptional(reader, QStringLiteral("color")).value_or(LibraryColor::blue);
    return library;
}

size_t qHash(const Library &library, size_t seed) {
    return hashFields(seed, library.id, library.name, library.path, library.dateCreated, library.lastOpened,
                      library.color);
}

} // namespace tarvel
