/*
 * Converts a tag to the values of its table row and back. Both directions depend on one column
 * order, and an id or date that can't be read, or a date that can't be written, is returned as a
 * failure instead of a partial result.
 */
#include "storage/tagrecord.h"

#include "storage/recordsql.h"

namespace tarvel {

namespace {
// Positions in both `columns()` and a selected row: DateCreated is 3 in each. Reorder them
// together.
struct TagColumn {
    enum : int { Id, Name, Color, DateCreated };
};
} // namespace

const QString TagRecord::table = QStringLiteral("tags");

const QStringList &TagRecord::columns() {
    static const QStringList names{"id", "name", "color", "dateCreated"};
    return names;
}

Result<QList<SqliteValue>> TagRecord::fromTag(const Tag &tag) {
    const Result<QString> dateCreated =
        recordsql::dateText(tag.dateCreated, columns().at(TagColumn::DateCreated));
    if (!dateCreated)
        return Result<QList<SqliteValue>>::failure(dateCreated.error());
    // The values follow the order of `columns()`, since nothing here pairs them by name.
    return QList<SqliteValue>{tag.id.toString(), tag.name, tagColorRawValues.text(tag.color), *dateCreated};
}

Result<Tag> TagRecord::toTag(const SqliteStatement &row) {
    const Result<Uuid> id = recordsql::readId(row, TagColumn::Id, columns().at(TagColumn::Id));
    if (!id)
        return Result<Tag>::failure(id.error());
    const Result<QDateTime> dateCreated =
        recordsql::readDate(row, TagColumn::DateCreated, columns().at(TagColumn::DateCreated));
    if (!dateCreated)
        return Result<Tag>::failure(dateCreated.error());
    Tag tag;
    tag.id = *id;
    tag.name = row.text(TagColumn::Name);
    tag.color = tagColorRawValues.parse(row.text(TagColumn::Color)).value_or(TagColor::blue);
    tag.dateCreated = *dateCreated;
    return tag;
}

} // namespace tarvel
