#pragma once

#include <QColor>
#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QString>

#include <future>
#include <optional>

class QPainter;
class QRectF;

namespace tarvel {

// One icon found in the set: the glyph file drawn for it and, for a state-aware icon, its own colour.
struct Icon {
    QString glyph;
    std::optional<QColor> color; // none: a template, drawn in the tint of whoever shows it

    bool operator==(const Icon &) const = default;
};

enum class IconTheme { light, dark };
enum class IconState { defaultState, hover, active };

// "dark" / "light" and "default" / "hover" / "active", the words of icon names.
QString iconThemeName(IconTheme theme);
QString iconStateName(IconState state);
// theme + "_" + base + "_" + state: "dark_tag_hover".
QString stateIconName(IconTheme theme, const QString &base, IconState state);

// The interface's icons: one set of SVG glyphs in resources/icons, drawn on a 16-unit grid, tinted at
// run time. Two kinds of names find them:
// - template names — system symbol names ("xmark.circle.fill", "magnifyingglass") and the sidebar's
//   names ("sidebar_folder_active") — give the glyph as a template for the caller's tint;
// - state-aware names, theme + "_" + base + "_" + state ("dark_close_hover"), give the glyph of the
//   base in the colour that theme and state call for (subtle at rest, strong on hover), so controls
//   that expect icons with colours of their own get them.
// aliases.json maps names to the glyph drawn for them. Masks and tinted pixmaps are cached per size.
class IconLibrary final {
public:
    // `folder` holds <glyph>.svg files and aliases.json; ":/icons" is the application's set.
    explicit IconLibrary(const QString &folder);

    static const IconLibrary &shared();

    // A template icon by its symbol or sidebar name; none when the set has no such name.
    std::optional<Icon> templateIcon(const QString &name) const;
    // A state-aware icon by its full name ("light_tag_default"); none for another form or base.
    std::optional<Icon> stateIcon(const QString &name) const;
    // Either kind: the state-aware form first, then a template of that name.
    std::optional<Icon> named(const QString &name) const;

    // The icon at `logicalSize` × `logicalSize` for a screen of `devicePixelRatio`, in its own colour
    // or else `tint`.
    QPixmap pixmap(const Icon &icon, double logicalSize, double devicePixelRatio, const QColor &tint) const;
    // Draws the icon centred in `box` at the painter's device pixel ratio.
    void paint(QPainter &painter, const QRectF &box, const Icon &icon, const QColor &tint) const;

    // The glyph's coverage: an Alpha8 image `devicePixels` square, empty when the glyph is missing.
    QImage mask(const QString &glyph, int devicePixels) const;
    // Starts drawing the named icon's mask on a thread of its own, for a screen about to be painted for
    // the first time: the SVG is read while the main thread builds the window, and mask() takes the result.
    void prepareMask(const QString &name, int devicePixels) const;

private:
    QString glyphFor(const QString &name) const;
    // The SVG file that draws `glyph`.
    QString glyphFile(const QString &glyph) const;

    QString m_folder;
    QHash<QString, QString> m_aliases;
    mutable QHash<QString, QImage> m_masks; // "glyph@pixels"; main thread only
    mutable QHash<QString, std::shared_future<QImage>> m_preparedMasks; // the same keys, drawn elsewhere
};

} // namespace tarvel
