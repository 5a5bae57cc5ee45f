#pragma once

#include "model/filterfield.h"
#include "model/filteroperator.h"
#include "model/filtervalue.h"
#include "platform/json.h"
#include "platform/result.h"
#include "platform/uuid.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>

namespace tarvel {

// One condition of a smart collection, identified by `id`.
struct FilterRule {
    Uuid id;
    FilterField field = FilterField::tags;
    FilterOperator filterOperator = FilterOperator::equals; // "operator" in JSON
    FilterValue value;

    // {"id", "field", "operator", "value"}, all four required when read.
    QJsonObject toJson() const;
    static FilterRule fromJson(const json::ObjectReader &reader);

    bool operator==(const FilterRule &) const = default;
};

size_t qHash(const FilterRule &rule, size_t seed = 0);

// A rule list as a JSON array in list order. Fails when a payload is a number JSON cannot hold.
Result<QJsonArray> filterRulesToJson(const QList<FilterRule> &rules);

// A rule list as the compact JSON text the library database keeps per collection, and back. One
// rule that cannot be read fails the whole list.
Result<QByteArray> encodeFilterRules(const QList<FilterRule> &rules);
Result<QList<FilterRule>> decodeFilterRules(const QByteArray &text);

} // namespace tarvel
