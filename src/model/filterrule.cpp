/*
 * Turns filter rules into JSON and back, singly and as whole lists. The list functions rest on the
 * single-rule ones: `encodeFilterRules` builds the array with `filterRulesToJson` and then
 * compacts it, while `decodeFilterRules` parses the text and hands each element to
 * `FilterRule::fromJson`. Reading a single rule reports trouble by throwing; the list functions
 * report it in their `Result`.
 */
#include "model/filterrule.h"

#include "model/valuehasher.h"

#include <algorithm>

namespace tarvel {

QJsonObject FilterRule::toJson() const {
    json::ObjectWriter writer;
    writer.set(QStringLiteral("id"), id);
    writer.set(QStringLiteral("field"), filterFieldRawValues.text(field));
    writer.set(QStringLiteral("operator"), filterOperatorRawValues.text(filterOperator));
    writer.set(QStringLiteral("value"), QJsonValue(value.toJson()));
    return writer.object();
}

FilterRule FilterRule::fromJson(const json::ObjectReader &reader) {
    FilterRule rule;
    rule.id = reader.uuid(QStringLiteral("id"));
    rule.field = filterFieldRawValues.read(reader, QStringLiteral("field"));
    rule.filterOperator = filterOperatorRawValues.read(reader, QStringLiteral("operator"));
    rule.value = FilterValue::fromJson(reader, QStringLiteral("value"));
    return rule;
}

size_t qHash(const FilterRule &rule, size_t seed) {
    // Covers the same four fields as the defaulted equality, so equal rules hash alike.
    return hashFields(seed, rule.id, rule.field, rule.filterOperator, rule.value);
}

Result<QJsonArray> filterRulesToJson(const QList<FilterRule> &rules) {
    // Looks through the whole list before any rule is written, because `toJson` has no way to
    // report a failure. The error names the first rule found by its id. An empty list passes and
    // becomes an empty array.
    const auto unencodable = std::find_if(rules.cbegin(), rules.cend(),
                                          [](const FilterRule &rule) { return !rule.value.isEncodable(); });
    if (unencodable != rules.cend())
        return Result<QJsonArray>::failure(
            QStringLiteral("rule %1: a number that is infinite or not a number cannot be written")
                .arg(unencodable->id.toString()));
    QJsonArray array;
    for (const FilterRule &rule : rules)
        array.append(rule.toJson());
    return array;
}

Result<QByteArray> encodeFilterRules(const QList<FilterRule> &rules) {
    const Result<QJsonArray> array = filterRulesToJson(rules);
    if (!array)
        return Result<QByteArray>::failure(array.error());
    return json::encodeCompact(*array);
}

Result<QList<FilterRule>> decodeFilterRules(const QByteArray &text) {
    const Result<QJsonArray> array = json::parseArray(text);
    if (!array)
        return Result<QList<FilterRule>>::failure(array.error());
    // Read through a wrapping object so that errors name the element, as "rules[2].field".
    const QString key = QStringLiteral("rules");
    const json::ObjectReader reader(QJsonObject{{key, *array}});
    // Turns a decoding exception from any element into a failed `Result`, so no partly read list
    // comes back.
    return json::catchDecodeError<QList<FilterRule>>(
        [&] { return reader.objectList<FilterRule>(key, &FilterRule::fromJson); });
}

} // namespace tarvel
