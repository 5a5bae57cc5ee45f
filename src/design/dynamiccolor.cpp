/*
 * Wraps each kind of colour in one shared, immutable function from a Look to a QColor; a fixed
 * colour ignores the Look it is given. Derived colours capture a copy of their base and ask it
 * again on each resolve, so tokens, fallbacks and alpha changes nest and follow the look.
 */
#include "design/dynamiccolor.h"

#include "design/appearance.h"
#include "design/designtokenstore.h"

namespace tarvel {

DynamicColor::DynamicColor()
    : DynamicColor(QColor(Qt::transparent)) {
}

DynamicColor::DynamicColor(const QColor &fixed)
    : m_provider(std::make_shared<const Provider>([fixed](const Look &) { return fixed; })) {
}

DynamicColor::DynamicColor(Qt::GlobalColor fixed)
    : DynamicColor(QColor(fixed)) {
}

DynamicColor::DynamicColor(Provider provider)
    : m_provider(std::make_shared<const Provider>(std::move(provider))) {
}

DynamicColor DynamicColor::token(const QString &name, const DynamicColor &fallback) {
    DynamicColor color([name, fallback](const Look &look) {
        // A look without a token table and a table without this name both end at the fallback,
        // resolved for the same look.
        if (look.tokens) {
            if (const auto found = look.tokens->color(look.isDark, name))
                return *found;
        }
        return fallback.resolve(look);
    });
    color.m_tokenName = name;
    return color;
}

DynamicColor DynamicColor::withAlpha(double alpha) const {
    DynamicColor base = *this;
    DynamicColor color([base, alpha](const Look &look) {
        QColor resolved = base.resolve(look);
        resolved.setAlphaF(float(alpha));
        return resolved;
    });
    // The provider constructor leaves the name empty, so it is carried over by hand.
    color.m_tokenName = m_tokenName;
    return color;
}

DynamicColor DynamicColor::withAlphaScaled(double factor) const {
    DynamicColor base = *this;
    DynamicColor color([base, factor](const Look &look) {
        QColor resolved = base.resolve(look);
        // An alpha of 0.5 scaled by 0.5 gives 0.25, where withAlpha(0.5) gives 0.5.
        resolved.setAlphaF(float(resolved.alphaF() * factor));
        return resolved;
    });
    color.m_tokenName = m_tokenName;
    return color;
}

QColor DynamicColor::resolve(const Look &look) const {
    return (*m_provider)(look);
}

QColor DynamicColor::resolve() const {
    return resolve(Appearance::shared().look());
}

} // namespace tarvel
