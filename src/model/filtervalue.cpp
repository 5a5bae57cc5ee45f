/*
 * Writes, reads and hashes the operand of a filter rule. In JSON the case name is the only key of
 * an outer object and the payload sits in an inner one. Writing and hashing follow the type held
 * in the variant, while reading finds the case name first and lets it choose the payload type.
 */
#include "model/filtervalue.h"

#include "model/enumtexts.h"
#include "model/valuehasher.h"

#include <cmath>
#include <type_traits>

namespace tarvel {

namespace {

// Must keep the order of `Kind`: `floatingPoint` is the third case and so takes the third text,
// "double".
constexpr EnumTexts<FilterValue::Kind, 9> caseNames{
    {"string", "number", "double", "date", "days", "tagID", "fileType", "bool", "none"}};

const QString payloadKey = QStringLiteral("_0");

} // namespace

bool FilterValue::isEncodable() const {
    // `get_if` gives null for every other payload type, so only a double can make a value
    // unencodable.
    const double *number = std::get_if<double>(&payload);
    return !number || std::isfinite(*number);
}

QJsonObject FilterValue::toJson() const {
    json::ObjectWriter payloadWriter;
    // The payload's type picks what is written and `kind` only picks the outer key, so `days(7)`
    // becomes {"days": {"_0": 7}} and `number(7)` differs in the key alone. An empty payload
    // writes nothing, which leaves {} for `none`.
    std::visit(
        [&payloadWriter](const auto &value) {
            using Value = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<Value, QDateTime>)
                payloadWriter.set(payloadKey, value, json::DateForm::Plain);
            else if constexpr (!std::is_same_v<Value, std::monostate>)
                payloadWriter.set(payloadKey, value);
        },
        payload);

    json::ObjectWriter writer;
    writer.set(caseNames.text(kind), QJsonValue(payloadWriter.object()));
    return writer.object();
}

FilterValue FilterValue::fromJson(const json::ObjectReader &owner, const QString &key) {
    const json::ObjectReader outer = owner.child(key);
    std::optional<Kind> found;
    int caseCount = 0;
    for (const QString &member : outer.object().keys()) {
        if (const std::optional<Kind> kind = caseNames.parse(member)) {
            found = kind;
            ++caseCount;
        }
    }
    // Both {} (count 0) and an object with "days" and "date" (count 2) end here. The code below
    // dereferences `found`, so it relies on `fail` throwing.
    if (caseCount != 1)
        owner.fail(key, QStringLiteral("FilterValue: Invalid number of keys found, expected one."));

    const json::ObjectReader inner = outer.child(caseNames.text(*found));
    switch (*found) {
    case Kind::string:
        return string(inner.string(payloadKey));
    case Kind::number:
        return number(inner.integer(payloadKey));
    case Kind::floatingPoint:
        return floatingPoint(inner.number(payloadKey));
    case Kind::date:
        return date(inner.date(payloadKey, json::DateForm::Plain));
    case Kind::days:
        return days(inner.integer(payloadKey));
    case Kind::tagID:
        return tagID(inner.uuid(payloadKey));
    case Kind::fileType:
        return fileType(inner.string(payloadKey));
    case Kind::boolean:
        return boolean(inner.boolean(payloadKey));
    case Kind::none:
        break;
    }
    return none();
}

size_t qHash(const FilterValue &value, size_t seed) {
    ValueHasher hasher(seed);
    // The kind goes in before the payload because equal payloads can belong to different cases,
    // such as `string("png")` and `fileType("png")`.
    hasher.add(value.kind);
    std::visit(
        [&hasher](const auto &payload) {
            if constexpr (!std::is_same_v<std::decay_t<decltype(payload)>, std::monostate>)
                hasher.add(payload);
        },
        value.payload);
    return hasher.result();
}

} // namespace tarvel
