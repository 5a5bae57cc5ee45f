/*
 * Converts a smart collection to the value list of one table row and back. Both directions share
 * one column order, kept by the name list and the matching enum: writing binds by position, and
 * reading fetches by the same numbers. Reading fails on a bad id or date, and writing on a date
 * that cannot be stored, whereas colour and rules have fallbacks.
 */
#include "storage/smartcollectionrecord.h"

#include "storage/recordsql.h"

namespace tarvel {

namespace {
struct SmartCollectionColumn {
    // Positions in columns(), and so also the column numbers in a SELECT built from it: Id is 0,
    // Rules 4, DateModified 8. Adding or moving a column means changing this enum, columns() and
    // the list in fromCollection together.
    enum : int { Id, Name, Icon, Color, Rules, MatchAll, IsBuiltIn, DateCreated, DateModified };
};
} // namespace

const QString SmartCollectionRecord::table = QStringLiteral("smartCollections");

const QStringList &SmartCollectionRecord::columns() {
    static const QStringList names{"id",       "name",      "icon",        "color",       "rules",
                                   "matchAll", "isBuiltIn", "dateCreated", "dateModified"};
    return names;
}

Result<QList<SqliteValue>> SmartCollectionRecord::fromCollection(const SmartCollection &collection) {
    using Outcome = Result<QList<SqliteValue>>;
    const Result<QString> dateCreated =
        recordsql::dateText(collection.dateCreated, columns().at(SmartCollectionColumn::DateCreated));
    if (!dateCreated)
        return Outcome::failure(dateCreated.error());
    const Result<QString> dateModified =
        recordsql::dateText(collection.dateModified, columns().at(SmartCollectionColumn::DateModified));
    if (!dateModified)
        return Outcome::failure(dateModified.error());
    const Result<QByteArray> rules = encodeFilterRules(collection.rules);
    // Same order as columns(), because insert and updateById pair the two lists by position alone.
    return QList<SqliteValue>{collection.id.toString(),
                              collection.name,
                              collection.icon,
                              smartCollectionColorRawValues.text(collection.color),
                              rules ? QString::fromUtf8(*rules) : QStringLiteral("[]"),
                              collection.matchAll,
                              collection.isBuiltIn,
                              *dateCreated,
                              *dateModified};
}

Result<SmartCollection> SmartCollectionRecord::toCollection(const SqliteStatement &row) {
    using Outcome = Result<SmartCollection>;
    const Result<Uuid> id =
        recordsql::readId(row, SmartCollectionColumn::Id, columns().at(SmartCollectionColumn::Id));
    if (!id)
        return Outcome::failure(id.error());
    const Result<QDateTime> dateCreated = recordsql::readDate(
        row, SmartCollectionColumn::DateCreated, columns().at(SmartCollectionColumn::DateCreated));
    if (!dateCreated)
        return Outcome::failure(dateCreated.error());
    const Result<QDateTime> dateModified = recordsql::readDate(
        row, SmartCollectionColumn::DateModified, columns().at(SmartCollectionColumn::DateModified));
    if (!dateModified)
        return Outcome::failure(dateModified.error());
    SmartCollection collection;
    collection.id = *id;
    collection.name = row.text(SmartCollectionColumn::Name);
    collection.icon = row.text(SmartCollectionColumn::Icon);
    collection.color = smartCollectionColorRawValues.parse(row.text(SmartCollectionColumn::Color))
                           .value_or(SmartCollectionColor::blue);
    // A failed decode is not passed on: the collection keeps its default rule list, so one bad
    // JSON text does not cost the whole row.
    Result<QList<FilterRule>> rules = decodeFilterRules(row.utf8(SmartCollectionColumn::Rules).toByteArray());
    if (rules)
        collection.rules = std::move(rules).value();
    // Any non-zero integer counts as true.
    collection.matchAll = row.integer(SmartCollectionColumn::MatchAll) != 0;
    collection.isBuiltIn = row.integer(SmartCollectionColumn::IsBuiltIn) != 0;
    collection.dateCreated = *dateCreated;
    collection.dateModified = *dateModified;
    return collection;
}

} // namespace tarvel
