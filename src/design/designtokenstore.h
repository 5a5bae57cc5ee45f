#pragma once

#include "design/tokencolorvalue.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QString>

#include <optional>

class QJsonObject;

namespace tarvel {

// The design tokens: every colour, font size and weight of the interface, by name ("content.strong",
// "font-size.s", "font-weight.default"). Read once from five JSON files — "shades", "light", "dark",
// "typography", "values" — and never changed afterwards, so lookups take no lock.
//
// File format: nested objects whose member names, joined with ".", form token names; a token is an
// object with a string "$type" and a "$value"; members beginning with "$" are annotations. A colour's
// value is {"hex": "#RRGGBB", "alpha": 0.5} or an alias "{other.token}". "light" and "dark" are laid
// over "shades", so each shade is visible in both tables and a light or dark token replaces it.
// A missing or malformed file leaves its tables empty; every lookup then gives the caller's fallback.
class DesignTokenStore final {
public:
    using ColorTable = QHash<QString, TokenColorValue>;

    // Reads <folder>/shades.json and the four others; ":/tokens" is the application's own set.
    explicit DesignTokenStore(const QString &folder);

    // The application's store, built from the compiled-in token files on first use (thread-safe).
    static const DesignTokenStore &shared();

    // The colour of `name` in the dark or light table, else none (also when its hex is unreadable).
    std::optional<QColor> color(bool isDark, const QString &name) const;
    QColor color(bool isDark, const QString &name, const QColor &fallback) const {
        return color(isDark, name).value_or(fallback);
    }

    // A number of "typography" (font sizes), else `defaultValue`. "values" is not consulted.
    double number(const QString &name, double defaultValue) const;
    // A number of "values" (spacing), else `defaultValue`.
    double spacing(const QString &name, double defaultValue) const;

    // Names ending ".medium" and ".semibold" are those weights whatever the files say; any other
    // name is a "typography" string ("semibold", "600", …) mapped to a weight, regular when absent
    // or unknown.
    QFont::Weight fontWeight(const QString &name) const;

    const ColorTable &lightTokens() const { return m_lightTokens; }
    const ColorTable &darkTokens() const { return m_darkTokens; }

private:
    static ColorTable loadColorTokens(const QString &path, const ColorTable &base);

    ColorTable m_lightTokens;
    ColorTable m_darkTokens;
    QHash<QString, QString> m_typographyStrings;
    QHash<QString, double> m_typographyNumbers;
    QHash<QString, double> m_spacingNumbers;
};

// "{ name }" → "name"; anything that is not a non-empty brace reference → none.
std::optional<QString> parseTokenReference(const QString &text);

} // namespace tarvel
