#pragma once

#include "model/asset.h"

#include <QString>
#include <QStringList>

#include <optional>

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
    // Whether these are the searchable fields of `asset` as it is now.
    bool areThoseOf(const Asset &asset) const;

    bool operator==(const SearchableFields &) const = default;
};

} // namespace tarvel::assetfiltering
