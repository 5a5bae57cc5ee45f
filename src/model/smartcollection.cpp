/*
 * Supplies the built-in smart collections and converts a collection to and from JSON. The
 * built-ins are made on first use and shared by reference afterwards; retired ids have a list of
 * their own. toJson and fromJson must agree on the keys and on the plain date form, since the
 * reader requires each member the writer emits.
 */
#include "model/smartcollection.h"

#include "model/valuehasher.h"

namespace tarvel {

namespace {

// The text must be a well-formed UUID, because the parse result is dereferenced without a test.
Uuid fixedID(QStringView text) {
    return *Uuid::parse(text);
}

} // namespace

const QList<SmartCollection> &SmartCollection::builtInCollections() {
    // A function-local static is initialised once even when several threads call at the same time.
    // The lambda lets both entries share one `now`.
    static const QList<SmartCollection> collections = [] {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // Filled by position in the order the members are declared: the two booleans after the
        // rules are matchAll and isBuiltIn, then come the two dates. Reordering the struct's
        // members would change what these values mean.
        const SmartCollection recent{
            fixedID(u"00000000-0000-0000-0000-000000000001"),
            QStringLiteral("Recent"),
            QStringLiteral("clock.fill"),
            SmartCollectionColor::blue,
            {FilterRule{Uuid::create(), FilterField::dateAdded, FilterOperator::inLast,
                        FilterValue::days(7)}},
            true,
            true,
            now,
            now,
        };
        const SmartCollection untagged{
            fixedID(u"00000000-0000-0000-0000-000000000003"),
            QStringLiteral("Untagged"),
            QStringLiteral("tag.slash.fill"),
            SmartCollectionColor::gray,
            {FilterRule{Uuid::create(), FilterField::tags, FilterOperator::isEmpty, FilterValue::none()}},
            true,
            true,
            now,
            now,
        };
        return QList<SmartCollection>{recent, untagged};
    }();
    return collections;
}

const QList<Uuid> &SmartCollection::retiredBuiltInIDs() {
    // The live built-ins use the ids ending in 1 and 3. A new built-in must not take one of these,
    // or it would be dropped at library load.
    static const QList<Uuid> ids{fixedID(u"00000000-0000-0000-0000-000000000002"),
                                 fixedID(u"00000000-0000-0000-0000-000000000004")};
    return ids;
}

Result<QJsonObject> SmartCollection::toJson() const {
    // The rules come first because their conversion can fail; the error is then passed on before
    // any member is written.
    const Result<QJsonArray> ruleArray = filterRulesToJson(rules);
    if (!ruleArray)
        return Result<QJsonObject>::failure(ruleArray.error());
    json::ObjectWriter writer;
    writer.set(QStringLiteral("id"), id);
    writer.set(QStringLiteral("name"), name);
    writer.set(QStringLiteral("icon"), icon);
    writer.set(QStringLiteral("color"), smartCollectionColorRawValues.text(color));
    writer.set(QStringLiteral("rules"), QJsonValue(*ruleArray));
    writer.set(QStringLiteral("matchAll"), matchAll);
    writer.set(QStringLiteral("isBuiltIn"), isBuiltIn);
    writer.set(QStringLiteral("dateCreated"), dateCreated, json::DateForm::Plain);
    writer.set(QStringLiteral("dateModified"), dateModified, json::DateForm::Plain);
    return writer.object();
}

SmartCollection SmartCollection::fromJson(const json::ObjectReader &reader) {
    // The struct's defaults, such as matchAll being true, do not survive here, as each member is
    // overwritten from the reader.
    SmartCollection collection;
    collection.id = reader.uuid(QStringLiteral("id"));
    collection.name = reader.string(QStringLiteral("name"));
    collection.icon = reader.string(QStringLiteral("icon"));
    collection.color = smartCollectionColorRawValues.read(reader, QStringLiteral("color"));
    collection.rules = reader.objectList<FilterRule>(QStringLiteral("rules"), &FilterRule::fromJson);
    collection.matchAll = reader.boolean(QStringLiteral("matchAll"));
    collection.isBuiltIn = reader.boolean(QStringLiteral("isBuiltIn"));
    collection.dateCreated = reader.date(QStringLiteral("dateCreated"), json::DateForm::Plain);
    collection.dateModified = reader.date(QStringLiteral("dateModified"), json::DateForm::Plain);
    return collection;
}

// Feeds only fields that equality compares, so equal collections hash alike. A member added later
// but left out here would merely cause more collisions.
size_t qHash(const SmartCollection &collection, size_t seed) {
    return hashFields(seed, collection.id, collection.name, collection.icon, collection.color,
                      collection.rules, collection.matchAll, collection.isBuiltIn, collection.dateCreated,
                      collection.dateModified);
}

} // namespace tarvel
