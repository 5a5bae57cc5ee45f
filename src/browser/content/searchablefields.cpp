/*
 * Copies the searchable fields of assets into values and joins them into one lower-cased text,
 * both steps running over the tuples of references that fieldsOf makes.
 */
#include "browser/content/searchablefields.h"

#include <tuple>

namespace tarvel::assetfiltering {

namespace {

// The fields in their order, as references: one list for copying, joining and comparing them.
auto fieldsOf(const SearchableFields &fields) {
    return std::tie(fields.name, fields.notes, fields.aiLabels, fields.ocrText, fields.sourceTitle,
                    fields.aiCaption, fields.aiComponentsCore, fields.aiComponentsFree);
}

auto fieldsOf(const Asset &asset) {
    return std::tie(asset.name, asset.notes, asset.aiLabels, asset.ocrText, asset.sourceTitle,
                    asset.aiCaption, asset.aiComponentsCore, asset.aiComponentsFree);
}

QString textOf(const QString &field) {
    return field;
}
QString textOf(const std::optional<QString> &field) {
    return field.value_or(QString());
}
QString textOf(const QStringList &field) {
    return field.join(u' ');
}

} // namespace

SearchableFields SearchableFields::of(const Asset &asset) {
    // The tuple fills the struct's members by position, so swapping two QString entries in one
    // fieldsOf list would still compile and fill the wrong fields.
    return std::make_from_tuple<SearchableFields>(fieldsOf(asset));
}

ListFields ListFields::of(const QList<Asset> &assets, quint64 revision) {
    ListFields list;
    list.revision = revision;
    list.ids.reserve(assets.size());
    list.fields.reserve(size_t(assets.size()));
    // Both lists grow together, so one index names the same asset in each.
    for (const Asset &asset : assets) {
        list.ids.append(asset.id);
        list.fields.push_back(SearchableFields::of(asset));
    }
    return list;
}

QString SearchableFields::text() const {
    QStringList parts;
    // An empty or unset field still adds a part: name "Cat", empty notes and labels "Pet" begin
    // the text with "cat", two spaces and "pet".
    std::apply([&parts](const auto &...field) { (parts.append(textOf(field)), ...); }, fieldsOf(*this));
    return parts.join(u' ').toLower();
}

} // namespace tarvel::assetfiltering
