#pragma once

#include "model/asset.h"

#include <QString>
#include <QStringView>

// How the similarity graph reads an asset's analysis words: shared by the scoring of candidates and the
// index of every asset's words, so that both see exactly the same words.
namespace tarvel::graphconnections {

// Calls `visit` with every analysis word of the asset, trimmed, non-empty, not yet lower-cased: the
// comma-separated labels, the screen type, content subtype, platform, surface, colour scheme and
// navigation pattern, and the components.
template <typename Visit> void forEachKeyword(const Asset &asset, Visit visit) {
    const auto offer = [&visit](QStringView text) {
        const QStringView trimmed = text.trimmed();
        if (!trimmed.isEmpty())
            visit(trimmed);
    };
    for (const QStringView piece : QStringView(asset.aiLabels).tokenize(u','))
        offer(piece);
    for (const OptionalText *field : {&asset.aiScreenType, &asset.aiContentSubtype, &asset.aiPlatform,
                                      &asset.aiSurface, &asset.aiColorScheme, &asset.aiNavPattern}) {
        if (*field)
            offer(**field);
    }
    for (const QString &component : asset.aiComponentsCore)
        offer(component);
    for (const QString &component : asset.aiComponentsFree)
        offer(component);
}

// One character lower-cased; ASCII without the Unicode tables, since analysis words mostly are.
inline QChar lowered(QChar character) {
    const char16_t code = character.unicode();
    if (code < 128)
        return QChar(code >= u'A' && code <= u'Z' ? char16_t(code + 32) : code);
    return character.toLower();
}

// The word lower-cased one character at a time into `out`, which keeps its storage between calls.
inline void lowerInto(QStringView word, QString &out) {
    out.resize(word.size());
    for (qsizetype i = 0; i < word.size(); ++i)
        out[i] = lowered(word[i]);
}

} // namespace tarvel::graphconnections
