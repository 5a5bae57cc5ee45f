#pragma once

#include "design/look.h"

#include <QColor>
#include <QString>

#include <functional>
#include <memory>

namespace tarvel {

// A colour that is worked out when it is drawn, for the Look of that moment: a design token with a
// fallback, a fixed colour, or any rule of its own (the accent colours). Widgets keep DynamicColors,
// never resolved QColors, so an appearance or accent change only needs a repaint.
//
// Cheap to copy (one shared rule); resolving a token is one hash lookup and a hex parse.
class DynamicColor final {
public:
    using Provider = std::function<QColor(const Look &)>;

    DynamicColor();                    // transparent
    DynamicColor(const QColor &fixed); // NOLINT: implicit, a fixed colour is a dynamic one that never changes
    DynamicColor(Qt::GlobalColor fixed); // NOLINT
    explicit DynamicColor(Provider provider);

    // The token `name` of the look's light or dark table, else `fallback` (itself dynamic: chains work).
    static DynamicColor token(const QString &name, const DynamicColor &fallback);

    // The same colour with its opacity replaced by `alpha`, or multiplied by `factor`.
    DynamicColor withAlpha(double alpha) const;
    DynamicColor withAlphaScaled(double factor) const;

    QColor resolve(const Look &look) const;
    // Resolved for the application's current look (Appearance::shared()).
    QColor resolve() const;

    // The token this colour asks for first, empty when it is not a token colour.
    const QString &tokenName() const { return m_tokenName; }

private:
    std::shared_ptr<const Provider> m_provider;
    QString m_tokenName;
};

} // namespace tarvel
