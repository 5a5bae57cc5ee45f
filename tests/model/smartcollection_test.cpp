/*
 * Checks how smart collections, their filter rules and the rules' values are written to JSON and
 * read back. The tests build up in layers: a FilterValue alone, then lists of FilterRule through
 * encodeFilterRules and decodeFilterRules, then whole SmartCollection objects. Reading tolerates
 * extra members but refuses missing or ill-typed ones, and writing fails on numbers that JSON
 * cannot hold. The last tests cover the built-in collections, hashing and the raw-value tables.
 * Expected values rest on shared samples, whose rule ids are new on each call.
 */
#include "model/smartcollection.h"
#include "platform/json.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tarvel;

namespace {

// Has half a second on purpose, so a round trip that drops milliseconds is noticed.
const QDateTime sampleDate(QDate(2025, 2, 14), QTime(8, 45, 12, 500), Qt::UTC);
const Uuid sampleTagID = *Uuid::parse(u"6F9619FF-8B86-D011-B42D-00C04FC964FF");

// Text that does not parse gives an empty object without any report, so a typing error in an
// expected literal shows up as a failed comparison.
QJsonObject parse(const char *text) {
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// A FilterValue is read as a member of its rule; tests read it as the member "value" of a wrapper.
Result<FilterValue> decodeValue(const QByteArray &valueText) {
    // For the input {"days":{"_0":7}} this reads {"value":{"days":{"_0":7}}}. The wrapper is also
    // why an input of the wrong type is reported under the key "value".
    return json::decodeObject<FilterValue>("{\"value\":" + valueText + "}",
                                           [](const json::ObjectReader &reader) {
                                               return FilterValue::fromJson(reader, QStringLiteral("value"));
                                           });
}

class FilterValueForm : public ::testing::TestWithParam<std::pair<FilterValue, const char *>> {};

TEST_P(FilterValueForm, is_one_case_member_holding_the_payload_under_0_and_reads_back) {
    const auto &[value, expectedJson] = GetParam();
    // Compares objects, not text, so blanks and the order of members in the literal do not matter.
    EXPECT_EQ(value.toJson(), parse(expectedJson));
    const Result<FilterValue> decoded = decodeValue(json::encodeCompact(value.toJson()));
    ASSERT_TRUE(decoded.ok()) << decoded.error().toStdString();
    EXPECT_EQ(*decoded, value);
}

// The member name is part of the stored form and need not match the factory: floatingPoint writes
// "double" and boolean writes "bool". Dates are seconds since the start of 2001 in UTC. The sample
// lies 8810 days after that, which is 761184000 seconds, and 08:45:12.5 adds 31512.5, giving
// 761215512.5. A value without payload still writes an empty object.
INSTANTIATE_TEST_SUITE_P(
    Cases, FilterValueForm,
    ::testing::Values(
        std::pair{FilterValue::string(QStringLiteral("logo / mark")), R"({"string":{"_0":"logo / mark"}})"},
        std::pair{FilterValue::number(-42), R"({"number":{"_0":-42}})"},
        std::pair{FilterValue::floatingPoint(2.5), R"({"double":{"_0":2.5}})"},
        std::pair{FilterValue::date(sampleDate), R"({"date":{"_0":761215512.5}})"},
        std::pair{FilterValue::days(7), R"({"days":{"_0":7}})"},
        std::pair{FilterValue::tagID(sampleTagID),
                  R"({"tagID":{"_0":"6F9619FF-8B86-D011-B42D-00C04FC964FF"}})"},
        std::pair{FilterValue::fileType(QStringLiteral("heic")), R"({"fileType":{"_0":"heic"}})"},
        std::pair{FilterValue::boolean(false), R"({"bool":{"_0":false}})"},
        std::pair{FilterValue::none(), R"({"none":{}})"}));

struct ValueReadCase {
    const char *name;
    const char *json;
    FilterValue expected;
};

class FilterValueReads : public ::testing::TestWithParam<ValueReadCase> {};

// Covers forms that the writer does not produce but the reader must accept, so only decoding is
// checked here.
TEST_P(FilterValueReads, tolerant_forms) {
    const Result<FilterValue> decoded = decodeValue(GetParam().json);
    ASSERT_TRUE(decoded.ok()) << decoded.error().toStdString();
    EXPECT_EQ(*decoded, GetParam().expected);
}

// In the first case "note" and "Days" are not case names, as matching respects case, so exactly
// one known key remains and the 9 is ignored. A payload given to "none" is dropped, and the
// integer 7 is accepted for a double.
INSTANTIATE_TEST_SUITE_P(
    Forms, FilterValueReads,
    ::testing::Values(
        ValueReadCase{"extra_members_without_case_names", R"({"days":{"_0":3},"note":1,"Days":{"_0":9}})",
                      FilterValue::days(3)},
        ValueReadCase{"none_with_members", R"({"none":{"_0":5}})", FilterValue::none()},
        ValueReadCase{"integral_double", R"({"double":{"_0":7}})", FilterValue::floatingPoint(7.0)},
        ValueReadCase{"lower_case_tag_id", R"({"tagID":{"_0":"6f9619ff-8b86-d011-b42d-00c04fc964ff"}})",
                      FilterValue::tagID(sampleTagID)},
        ValueReadCase{"extra_payload_members", R"({"bool":{"_0":true,"_1":false}})",
                      FilterValue::boolean(true)}),
    [](const auto &info) { return std::string(info.param.name); });

class FilterValueRejects : public ::testing::TestWithParam<std::pair<const char *, const char *>> {};

// Checks part of the message too, so that each input fails for the intended reason.
TEST_P(FilterValueRejects, malformed_forms_with_the_reason) {
    const auto &[json, reason] = GetParam();
    const Result<FilterValue> decoded = decodeValue(json);
    ASSERT_FALSE(decoded.ok()) << json;
    EXPECT_TRUE(decoded.error().contains(QLatin1String(reason))) << decoded.error().toStdString();
}

// The same message serves for too few and too many known keys.
const char *const keyCount = "Invalid number of keys found, expected one.";

// Unknown keys do not count, so {"note":{}} has zero known cases and fails like {}. "none" still
// needs an object, not null or a number. The whole-number cases refuse 7.5 instead of rounding it,
// "bool" does not take 0, and "date" takes a number of seconds but no date text.
INSTANTIATE_TEST_SUITE_P(
    Forms, FilterValueRejects,
    ::testing::Values(std::pair{"{}", keyCount}, std::pair{R"({"note":{}})", keyCount},
                      std::pair{R"({"string":{"_0":"a"},"number":{"_0":1}})", keyCount},
                      std::pair{"[]", "value"}, std::pair{"null", "value"},
                      std::pair{R"({"none":null})", "none"}, std::pair{R"({"none":3})", "none"},
                      std::pair{R"({"number":{"_0":7.5}})", "_0"}, std::pair{R"({"days":{"_0":7.5}})", "_0"},
                      std::pair{R"({"string":{}})", "_0"}, std::pair{R"({"string":{"_0":5}})", "_0"},
                      std::pair{R"({"tagID":{"_0":"tag-1"}})", "_0"}, std::pair{R"({"bool":{"_0":0}})", "_0"},
                      std::pair{R"({"date":{"_0":"2025-01-01"}})", "_0"}));

// Reading accepts either case, but writing gives upper case, so text that has been read and
// written again may differ from the stored one while the value is the same.
TEST(FilterValue, writes_a_lower_case_tag_id_in_upper_case) {
    const Result<FilterValue> decoded =
        decodeValue(R"({"tagID":{"_0":"6f9619ff-8b86-d011-b42d-00c04fc964ff"}})");
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ(decoded->toJson(), parse(R"({"tagID":{"_0":"6F9619FF-8B86-D011-B42D-00C04FC964FF"}})"));
}

// Covers the nine forms of FilterValue once each, so the list tests exercise every payload. The
// rule ids are created anew on each call, which means a test that compares must keep one list and
// not call this twice.
QList<FilterRule> sampleRules() {
    return {FilterRule{Uuid::create(), FilterField::name, FilterOperator::contains,
                       FilterValue::string(QStringLiteral("icon"))},
            FilterRule{Uuid::create(), FilterField::width, FilterOperator::greaterThan,
                       FilterValue::number(1024)},
            FilterRule{Uuid::create(), FilterField::duration, FilterOperator::lessThan,
                       FilterValue::floatingPoint(0.1)},
            FilterRule{Uuid::create(), FilterField::dateAdded, FilterOperator::greaterThan,
                       FilterValue::date(sampleDate)},
            FilterRule{Uuid::create(), FilterField::dateAdded, FilterOperator::inLast, FilterValue::days(30)},
            FilterRule{Uuid::create(), FilterField::tags, FilterOperator::doesNotContain,
                       FilterValue::tagID(sampleTagID)},
            FilterRule{Uuid::create(), FilterField::fileType, FilterOperator::notEquals,
                       FilterValue::fileType(QStringLiteral("gif"))},
            FilterRule{Uuid::create(), FilterField::isFavorite, FilterOperator::equals,
                       FilterValue::boolean(true)},
            FilterRule{Uuid::create(), FilterField::notes, FilterOperator::isNotEmpty, FilterValue::none()}};
}

TEST(FilterRules, round_trip_through_the_database_text) {
    const QList<FilterRule> rules = sampleRules();
    const Result<QByteArray> text = encodeFilterRules(rules);
    ASSERT_TRUE(text.ok()) << text.error().toStdString();
    // Shows that the text is compact. It relies on the sample payloads having no blanks; a string
    // such as "logo / mark" among them would fail this line.
    EXPECT_FALSE(text->contains(' ')) << text->toStdString();
    const Result<QList<FilterRule>> decoded = decodeFilterRules(*text);
    ASSERT_TRUE(decoded.ok()) << decoded.error().toStdString();
    EXPECT_EQ(*decoded, rules);

    const Result<QByteArray> empty = encodeFilterRules({});
    ASSERT_TRUE(empty.ok());
    // An empty list is stored as an array, not as empty text, which decodeFilterRules refuses.
    EXPECT_EQ(*empty, QByteArray("[]"));
}

// JSON has no notation for infinity or NaN. Encoding has to report a failure, since a substitute
// written in their place would not read back as the same rule.
TEST(FilterRules, cannot_be_written_with_a_number_json_cannot_hold) {
    for (const double number :
         {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
          std::numeric_limits<double>::quiet_NaN()}) {
        // The list is valid until the last rule is added, so that rule alone can cause the
        // failure.
        QList<FilterRule> rules = sampleRules();
        rules.append(FilterRule{Uuid::create(), FilterField::height, FilterOperator::lessThan,
                                FilterValue::floatingPoint(number)});
        EXPECT_FALSE(encodeFilterRules(rules).ok()) << number;
    }
}

class FilterRuleRejects : public ::testing::TestWithParam<std::pair<const char *, const char *>> {};

TEST_P(FilterRuleRejects, and_one_bad_rule_fails_the_whole_list) {
    const auto &[ruleJson, key] = GetParam();
    const QByteArray good = json::encodeCompact(sampleRules().first().toJson());
    // The good rule takes index 0 and the bad one index 1, so the path in the error must start
    // with "[1]." and then name the key.
    const Result<QList<FilterRule>> decoded = decodeFilterRules("[" + good + "," + ruleJson + "]");
    ASSERT_FALSE(decoded.ok()) << ruleJson;
    EXPECT_TRUE(decoded.error().contains(QStringLiteral("[1].") + QLatin1String(key)))
        << decoded.error().toStdString();
}

// The first four cases each leave out one of the four members. The others keep them all but spoil
// one: field and operator names must match exactly, so "Tags" and "is_empty" fail, and an id must
// be a readable UUID.
INSTANTIATE_TEST_SUITE_P(
    Rules, FilterRuleRejects,
    ::testing::Values(
        std::pair{R"({"field":"tags","operator":"isEmpty","value":{"none":{}}})", "id"},
        std::pair{R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","operator":"isEmpty","value":{"none":{}}})",
                  "field"},
        std::pair{R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","field":"tags","value":{"none":{}}})",
                  "operator"},
        std::pair{R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","field":"tags","operator":"isEmpty"})",
                  "value"},
        std::pair{
            R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","field":"Tags","operator":"isEmpty","value":{"none":{}}})",
            "field"},
        std::pair{
            R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","field":"tags","operator":"is_empty","value":{"none":{}}})",
            "operator"},
        std::pair{R"({"id":"rule-1","field":"tags","operator":"isEmpty","value":{"none":{}}})", "id"}));

// The last text is an array, but its element is a number and not a rule object.
TEST(FilterRules, reject_text_that_is_no_array) {
    EXPECT_FALSE(decodeFilterRules("{}").ok());
    EXPECT_FALSE(decodeFilterRules("").ok());
    EXPECT_FALSE(decodeFilterRules("[1]").ok());
}

// Aggregate initialisation follows the order in which the members are declared, so reordering them
// in SmartCollection affects this list. The dates lie an hour apart, so a mix-up of created and
// modified shows in the comparison.
SmartCollection sampleCollection() {
    return SmartCollection{*Uuid::parse(u"0B7C1A2E-9D41-4F7B-8E0A-3C5D6E7F8091"),
                           QStringLiteral("Wide shots"),
                           QStringLiteral("rectangle.expand.vertical"),
                           SmartCollectionColor::teal,
                           sampleRules(),
                           false,
                           false,
                           sampleDate,
                           sampleDate.addSecs(3600)};
}

TEST(SmartCollectionJson, round_trips_all_nine_members) {
    const SmartCollection collection = sampleCollection();
    const Result<QJsonObject> object = collection.toJson();
    // Unlike a single rule, a collection returns a Result from toJson(), because one of its rules
    // may hold a number that cannot be written. It must be checked before use.
    ASSERT_TRUE(object.ok()) << object.error().toStdString();
    EXPECT_EQ(object->size(), 9);
    EXPECT_EQ(object->value("color").toString(), QStringLiteral("teal"));
    const Result<SmartCollection> decoded =
        json::decodeObject<SmartCollection>(json::encodeCompact(*object), &SmartCollection::fromJson);
    ASSERT_TRUE(decoded.ok()) << decoded.error().toStdString();
    EXPECT_EQ(*decoded, collection);
}

class SmartCollectionRequires : public ::testing::TestWithParam<const char *> {};

TEST_P(SmartCollectionRequires, every_member) {
    // Dereferenced without a check, which holds as long as the sample has no infinite or NaN
    // number.
    QJsonObject object = *sampleCollection().toJson();
    // Takes one member out of an otherwise complete object, so the error can only be about that
    // key. Collections have no defaults for absent members, and a newly required one belongs in
    // the list below.
    object.remove(QString::fromUtf8(GetParam()));
    const Result<SmartCollection> decoded =
        json::decodeObject<SmartCollection>(json::encodeCompact(object), &SmartCollection::fromJson);
    ASSERT_FALSE(decoded.ok()) << GetParam();
    EXPECT_TRUE(decoded.error().contains(QLatin1String(GetParam()))) << decoded.error().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Members, SmartCollectionRequires,
                         ::testing::Values("id", "name", "icon", "color", "rules", "matchAll", "isBuiltIn",
                                           "dateCreated", "dateModified"));

// Covers one failure in each direction: reading refuses "Teal" because raw values respect case,
// and writing refuses NaN inside a rule. The collection is built afresh for the second part, so
// the two do not affect each other.
TEST(SmartCollectionJson, rejects_an_unknown_colour_and_a_number_json_cannot_hold) {
    QJsonObject object = *sampleCollection().toJson();
    object.insert(QStringLiteral("color"), QStringLiteral("Teal"));
    EXPECT_FALSE(
        json::decodeObject<SmartCollection>(json::encodeCompact(object), &SmartCollection::fromJson).ok());

    SmartCollection collection = sampleCollection();
    collection.rules.first().value = FilterValue::floatingPoint(std::nan(""));
    EXPECT_FALSE(collection.toJson().ok());
}

struct BuiltInDefinition {
    const char *id;
    const char *name;
    const char *icon;
    SmartCollectionColor color;
    FilterField field;
    FilterOperator filterOperator;
    // The expected rule value in its stored form; it is compared with what the rule's value
    // writes.
    const char *valueJson;
};

TEST(SmartCollectionBuiltIns, are_recent_then_untagged_and_stay_the_same_within_the_process) {
    const BuiltInDefinition definitions[] = {
        {"00000000-0000-0000-0000-000000000001", "Recent", "clock.fill", SmartCollectionColor::blue,
         FilterField::dateAdded, FilterOperator::inLast, R"({"days":{"_0":7}})"},
        {"00000000-0000-0000-0000-000000000003", "Untagged", "tag.slash.fill", SmartCollectionColor::gray,
         FilterField::tags, FilterOperator::isEmpty, R"({"none":{}})"}};

    const QList<SmartCollection> &builtIns = SmartCollection::builtInCollections();
    // Must stop the test on a mismatch, because the loop uses the same index for the two-entry
    // definitions array.
    ASSERT_EQ(builtIns.size(), 2);
    for (qsizetype i = 0; i < builtIns.size(); ++i) {
        const SmartCollection &builtIn = builtIns.at(i);
        const BuiltInDefinition &definition = definitions[i];
        EXPECT_EQ(builtIn.id, Uuid::parse(QString::fromUtf8(definition.id)));
        EXPECT_EQ(builtIn.name, QString::fromUtf8(definition.name));
        EXPECT_EQ(builtIn.icon, QString::fromUtf8(definition.icon));
        EXPECT_EQ(builtIn.color, definition.color);
        EXPECT_TRUE(builtIn.matchAll);
        EXPECT_TRUE(builtIn.isBuiltIn);
        EXPECT_TRUE(builtIn.dateCreated.isValid());
        // The actual time is not fixed by this test; it only has to be valid and the same for both
        // dates.
        EXPECT_EQ(builtIn.dateCreated, builtIn.dateModified);
        // Protects the call to first() below, which needs a list that is not empty.
        ASSERT_EQ(builtIn.rules.size(), 1);
        const FilterRule &rule = builtIn.rules.first();
        // Rule ids have no expected value, unlike the collection ids. They must merely be set and,
        // as checked after the loop, differ between the two collections.
        EXPECT_FALSE(rule.id.isNull());
        EXPECT_EQ(rule.field, definition.field);
        EXPECT_EQ(rule.filterOperator, definition.filterOperator);
        EXPECT_EQ(rule.value.toJson(), parse(definition.valueJson));
    }
    EXPECT_NE(builtIns.at(0).rules.first().id, builtIns.at(1).rules.first().id);
    // A second call must give equal collections, rule ids and dates included. Building them anew
    // with fresh ids on each call would fail here.
    EXPECT_EQ(SmartCollection::builtInCollections(), builtIns);
}

// These ids are the gaps left by the built-in collections, which use 1 and 3. The order of the
// list counts in the comparison as well.
TEST(SmartCollectionBuiltIns, retire_ids_two_and_four) {
    EXPECT_EQ(SmartCollection::retiredBuiltInIDs(),
              (QList<Uuid>{*Uuid::parse(u"00000000-0000-0000-0000-000000000002"),
                           *Uuid::parse(u"00000000-0000-0000-0000-000000000004")}));
}

TEST(SmartCollectionHashing, agrees_with_equality_and_sees_every_field) {
    const SmartCollection collection = sampleCollection();
    SmartCollection copy = collection;
    EXPECT_EQ(qHash(copy), qHash(collection));
    // The last sample rule holds no payload, so this changes a value deep inside the collection.
    // Both equality and the hash must take the rules into account to notice it.
    copy.rules.last().value = FilterValue::boolean(false);
    EXPECT_NE(copy, collection);
    EXPECT_NE(qHash(copy), qHash(collection));
    // The same payload under another case is another value.
    EXPECT_NE(FilterValue::string(QStringLiteral("gif")), FilterValue::fileType(QStringLiteral("gif")));
    // The number 7 is the same in both, so only the case can tell them apart; a hash over the
    // payload alone would give equal results.
    EXPECT_NE(qHash(FilterValue::number(7)), qHash(FilterValue::days(7)));
}

// Fixes the size of the tables, and for the colours also the first and last entry, so adding or
// moving a case shows here. Parsing accepts the exact raw value only: "Tags" differs in case and
// "grey" in spelling.
TEST(SmartCollectionEnumerations, list_their_raw_values_in_order_and_read_them_exactly) {
    const QList<SmartCollectionColor> colors = smartCollectionColorRawValues.cases();
    ASSERT_EQ(colors.size(), 17);
    EXPECT_EQ(smartCollectionColorRawValues.text(colors.first()), QStringLiteral("gray"));
    EXPECT_EQ(smartCollectionColorRawValues.text(colors.last()), QStringLiteral("pink"));
    EXPECT_EQ(filterFieldRawValues.cases().size(), 9);
    EXPECT_EQ(filterOperatorRawValues.cases().size(), 9);
    EXPECT_EQ(filterFieldRawValues.text(FilterField::isFavorite), QStringLiteral("isFavorite"));
    EXPECT_EQ(filterOperatorRawValues.text(FilterOperator::doesNotContain), QStringLiteral("doesNotContain"));
    EXPECT_EQ(filterOperatorRawValues.parse(u"inLast"), FilterOperator::inLast);
    EXPECT_FALSE(filterFieldRawValues.parse(u"Tags").has_value());
    EXPECT_FALSE(smartCollectionColorRawValues.parse(u"grey").has_value());
}

} // namespace
