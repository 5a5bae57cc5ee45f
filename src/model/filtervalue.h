#pragma once

#include "platform/json.h"
#include "platform/uuid.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <variant>

namespace tarvel {

// The operand of a filter rule: one of nine cases, most with a payload. Build values with the
// named constructors, which keep `kind` and `payload` in step.
struct FilterValue {
    enum class Kind {
        string,
        number,
        floatingPoint, // "double" in JSON
        date,
        days,
        tagID,
        fileType, // any text, not only the known file types
        boolean,  // "bool" in JSON
        none,
    };
    using Payload = std::variant<std::monostate, QString, qint64, double, QDateTime, Uuid, bool>;

    Kind kind = Kind::none;
    Payload payload;

    static FilterValue string(QString text) { return {Kind::string, std::move(text)}; }
    static FilterValue number(qint64 value) { return {Kind::number, value}; }
    static FilterValue floatingPoint(double value) { return {Kind::floatingPoint, value}; }
    static FilterValue date(QDateTime value) { return {Kind::date, std::move(value)}; }
    static FilterValue days(qint64 count) { return {Kind::days, count}; }
    static FilterValue tagID(Uuid id) { return {Kind::tagID, id}; }
    static FilterValue fileType(QString name) { return {Kind::fileType, std::move(name)}; }
    static FilterValue boolean(bool value) { return {Kind::boolean, value}; }
    static FilterValue none() { return {}; }

    // JSON has no infinite or not-a-number values, so such a `floatingPoint` cannot be written.
    bool isEncodable() const;

    // {"<case>": {"_0": payload}}, or {"none": {}}. Expects an encodable value.
    QJsonObject toJson() const;
    // Reads the member `key` of `owner` in the form above. Members whose keys are no case names are
    // disregarded; exactly one case member must remain.
    static FilterValue fromJson(const json::ObjectReader &owner, const QString &key);

    bool operator==(const FilterValue &) const = default;
};

size_t qHash(const FilterValue &value, size_t seed = 0);

} // namespace tarvel
