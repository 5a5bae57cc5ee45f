#pragma once

#include "model/asset.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace tarvel::assetfiltering {

// The fields of an asset that its searchable text is made of, in their order, held by value: the text
// index keeps them to tell whether an asset's text changed since, without keeping the asset itself.
struct SearchableFields {
    QString name;
    QString notes;
    QString aiLabels;
    QString ocrText;
    std::optional<QString> sourceTitle;
    std::optional<QString> aiCaption;
    QStringList aiComponentsCore;
    QStringList aiComponentsFree;

    static SearchableFields of(const Asset &asset);
    // Every field in one lower-cased text, separated by spaces.
    QString text() const;

    bool operator==(const SearchableFields &) const = default;
};

// The ids and searchable fields of a library list, in its order, and the list's revision: all its text
// index is made of. Taking them copies no text (the strings are shared), so the long part of making the
// index can run after the list has been let go of.
struct ListFields {
    QList<Uuid> ids;
    std::vector<SearchableFields> fields;
    quint64 revision = 0;

    static ListFields of(const QList<Asset> &assets, quint64 revision);
};

} // namespace tarvel::assetfiltering
