#include "storage/smartcollectionrecord.h"

#include "storage/recordsql.h"

namespace tarvel {

namespace {
enum Column { Id, Name, Icon, Color, Rules, MatchAll, IsBuiltIn, DateCreated, DateModified };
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
        recordsql::dateText(collection.dateCreated, columns().at(DateCreated));
    if (!dateCreated)
        return Outcome::failure(dateCreated.error());
    const Result<QString> dateModified =
        recordsql::dateText(collection.dateModified, columns().at(DateModified));
    if (!dateModified)
        return Outcome::failure(dateModified.error());
    const Result<QByteArray> rules = encodeFilterRules(collection.rules);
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
    const Result<Uuid> id = recordsql::readId(row, Id, columns().at(Id));
    if (!id)
        return Outcome::failure(id.error());
    const Result<QDateTime> dateCreated = recordsql::readDate(row, DateCreated, columns().at(DateCreated));
    if (!dateCreated)
        return Outcome::failure(dateCreated.error());
    const Result<QDateTime> dateModified = recordsql::readDate(row, DateModified, columns().at(DateModified));
    if (!dateModified)
        return Outcome::failure(dateModified.error());
    SmartCollection collection;
    collection.id = *id;
    collection.name = row.text(Name);
    collection.icon = row.text(Icon);
    collection.color =
        smartCollectionColorRawValues.parse(row.text(Color)).value_or(SmartCollectionColor::blue);
    Result<QList<FilterRule>> rules = decodeFilterRules(row.utf8(Rules).toByteArray());
    if (rules)
        collection.rules = std::move(rules).value();
    collection.matchAll = row.integer(MatchAll) != 0;
    collection.isBuiltIn = row.integer(IsBuiltIn) != 0;
    collection.dateCreated = *dateCreated;
    collection.dateModified = *dateModified;
    return collection;
}

} // namespace tarvel
