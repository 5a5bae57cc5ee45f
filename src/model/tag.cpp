/*
 * Writes a tag as a JSON object, reads it back under the same four keys and hashes it over the
 * fields that equality compares.
 */
#include "model/tag.h"

#include "model/valuehasher.h"

namespace tarvel {

QJsonObject Tag::toJson() const {
    json::ObjectWriter writer;
    writer.set(QStringLiteral("id"), id);
    writer.set(QStringLiteral("name"), name);
    // Stored as text rather than as a number, so stored tags do not depend on the enumerators'
    // order.
    writer.set(QStringLiteral("color"), tagColorRawValues.text(color));
    writer.set(QStringLiteral("dateCreated"), dateCreated, json::DateForm::Plain);
    return writer.object();
}

Tag Tag::fromJson(const json::ObjectReader &reader) {
    Tag tag;
    tag.id = reader.uuid(QStringLiteral("id"));
    tag.name = reader.string(QStringLiteral("name"));
    tag.color = tagColorRawValues.read(reader, QStringLiteral("color"));
    tag.dateCreated = reader.date(QStringLiteral("dateCreated"), json::DateForm::Plain);
    return tag;
}

size_t qHash(const Tag &tag, size_t seed) {
    return hashFields(seed, tag.id, tag.name, tag.color, tag.dateCreated);
}

} // namespace tarvel
