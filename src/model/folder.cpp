/*
 * Converts a folder to and from its JSON object and hashes it over the fields that equality
 * compares. Both directions must use the same keys and the same plain date form, or a written
 * folder would not read back equal.
 */
#include "model/folder.h"

#include "model/valuehasher.h"

namespace tarvel {

QJsonObject Folder::toJson() const {
    json::ObjectWriter writer;
    writer.set(QStringLiteral("id"), id);
    writer.set(QStringLiteral("name"), name);
    writer.setOptional(QStringLiteral("parentID"), parentID);
    writer.set(QStringLiteral("sortOrder"), sortOrder);
    writer.set(QStringLiteral("dateCreated"), dateCreated, json::DateForm::Plain);
    return writer.object();
}

Folder Folder::fromJson(const json::ObjectReader &reader) {
    Folder folder;
    folder.id = reader.uuid(QStringLiteral("id"));
    folder.name = reader.string(QStringLiteral("name"));
    // Stays empty for a top-level folder, matching `setOptional` on the writing side.
    folder.parentID = reader.optionalUuid(QStringLiteral("parentID"));
    folder.sortOrder = reader.integer(QStringLiteral("sortOrder"));
    folder.dateCreated = reader.date(QStringLiteral("dateCreated"), json::DateForm::Plain);
    return folder;
}

size_t qHash(const Folder &folder, size_t seed) {
    return hashFields(seed, folder.id, folder.name, folder.parentID, folder.sortOrder, folder.dateCreated);
}

} // namespace tarvel
