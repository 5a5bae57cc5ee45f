#pragma once

#include "model/filterrule.h"
#include "model/smartcollectioncolor.h"
#include "platform/json.h"
#include "platform/result.h"
#include "platform/uuid.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

namespace tarvel {

// A saved filter over a library's assets, identified by `id`. Only the built-in collections exist;
// nothing evaluates their rules.
struct SmartCollection {
    Uuid id;
    QString name;
    QString icon; // a system symbol name such as "clock.fill"
    SmartCollectionColor color = SmartCollectionColor::gray;
    QList<FilterRule> rules;
    bool matchAll = true;
    bool isBuiltIn = false;
    QDateTime dateCreated;
    QDateTime dateModified;

    // "Recent" then "Untagged". Built once per process: their dates are the moment of building and
    // their rules get fresh ids then, and every later call returns those same values.
    static const QList<SmartCollection> &builtInCollections();
    // Ids of built-ins that no longer exist; collections carrying them are dropped at library load.
    static const QList<Uuid> &retiredBuiltInIDs();

    // All nine members; fails when a rule's number cannot be written as JSON.
    Result<QJsonObject> toJson() const;
    // All nine members are required.
    static SmartCollection fromJson(const json::ObjectReader &reader);

    bool operator==(const SmartCollection &) const = default;
};

size_t qHash(const SmartCollection &collection, size_t seed = 0);

} // namespace tarvel
