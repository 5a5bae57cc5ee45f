/*
 * Turns an icon name into a tinted pixmap in stages: the name is resolved to a glyph and perhaps a
 * colour, the SVG is rendered to an alpha mask, and the mask shapes a fill of that colour. Masks
 * are kept per glyph and pixel size, so a new tint does not read the SVG again, while finished
 * pixmaps go to the application-wide QPixmapCache. A mask can be started early on another thread
 * with prepareMask() and is collected by mask(); the hashes themselves have no lock.
 */
#include "design/iconlibrary.h"

#include "design/appearance.h"
#include "design/controlpainting.h"
#include "design/designresources.h"
#include "design/designtokenstore.h"
#include "design/tokencolors.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>

#include <cmath>

namespace tarvel {

namespace {

std::optional<IconTheme> parseTheme(QStringView text) {
    if (text == QLatin1String("dark"))
        return IconTheme::dark;
    if (text == QLatin1String("light"))
        return IconTheme::light;
    return std::nullopt;
}

std::optional<IconState> parseState(QStringView text) {
    if (text == QLatin1String("default"))
        return IconState::defaultState;
    if (text == QLatin1String("hover"))
        return IconState::hover;
    if (text == QLatin1String("active"))
        return IconState::active;
    return std::nullopt;
}

// The colour a state-aware icon is drawn in: quiet at rest, strong when hovered or active; a few
// bases carry a meaning of their own.
DynamicColor stateColor(const QString &base, IconState state) {
    // These two bases ignore the state, while "delete" turns to the danger colour only when
    // hovered or active and is subtle at rest like the others.
    if (base == QLatin1String("success"))
        return colors::contentSuccessStrong();
    if (base == QLatin1String("checkonaccent"))
        return colors::contentOnAccentStrong();
    if (base == QLatin1String("delete") && state != IconState::defaultState)
        return colors::actionsDangerDefault();
    return state == IconState::defaultState ? colors::contentSubtle() : colors::contentStrong();
}

// Both mask hashes use this key, "tag@32" for example, which is how mask() finds what
// prepareMask() started.
QString maskKey(const QString &glyph, int devicePixels) {
    return glyph + QLatin1Char('@') + QString::number(devicePixels);
}

// Black draws, white knocks out: coverage is the drawn alpha less the white in it. Touches nothing
// shared, so it runs on any thread.
QImage drawMask(const QString &file, int devicePixels) {
    QSvgRenderer renderer(file);
    // A missing or unreadable SVG ends here as a null image, which the callers take to mean no
    // icon.
    if (!renderer.isValid() || devicePixels <= 0)
        return {};
    QImage drawn(devicePixels, devicePixels, QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::transparent);
    {
        // The scope ends the painter before the pixels are read below.
        QPainter painter(&drawn);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(0, 0, devicePixels, devicePixels));
    }
    QImage coverage(devicePixels, devicePixels, QImage::Format_Alpha8);
    for (int y = 0; y < devicePixels; ++y) {
        const auto *in = reinterpret_cast<const QRgb *>(drawn.constScanLine(y));
        uchar *out = coverage.scanLine(y);
        // The pixels are premultiplied, so red runs from 0 for black up to the alpha for white:
        // opaque black gives 255 - 0 = 255, opaque white 255 - 255 = 0, and half-transparent black
        // about 128. Reading red alone is enough for black and white glyphs.
        for (int x = 0; x < devicePixels; ++x)
            out[x] = uchar(std::max(0, qAlpha(in[x]) - qRed(in[x])));
    }
    return coverage;
}

} // namespace

QString iconThemeName(IconTheme theme) {
    return theme == IconTheme::dark ? QStringLiteral("dark") : QStringLiteral("light");
}

QString iconStateName(IconState state) {
    switch (state) {
    case IconState::hover:
        return QStringLiteral("hover");
    case IconState::active:
        return QStringLiteral("active");
    case IconState::defaultState:
        break;
    }
    return QStringLiteral("default");
}

QString stateIconName(IconTheme theme, const QString &base, IconState state) {
    return iconThemeName(theme) + QLatin1Char('_') + base + QLatin1Char('_') + iconStateName(state);
}

IconLibrary::IconLibrary(const QString &folder)
    : m_folder(folder) {
    // Without a readable file the map stays empty and names stand for their own glyphs.
    QFile file(folder + QStringLiteral("/aliases.json"));
    if (file.open(QIODevice::ReadOnly)) {
        const QJsonObject aliases = QJsonDocument::fromJson(file.readAll()).object();
        for (auto alias = aliases.begin(); alias != aliases.end(); ++alias)
            m_aliases.insert(alias.key(), alias.value().toString());
    }
}

const IconLibrary &IconLibrary::shared() {
    // The resources must be registered before the constructor reads aliases.json from ":/icons".
    static const IconLibrary library = [] {
        ensureDesignResources();
        return IconLibrary(QStringLiteral(":/icons"));
    }();
    return library;
}

QString IconLibrary::glyphFor(const QString &name) const {
    // A name without an alias is tried as a glyph itself. One with a slash is refused, since it
    // would form a path instead of a file name in the folder.
    const QString glyph = m_aliases.value(name, name);
    if (glyph.isEmpty() || glyph.contains(QLatin1Char('/')) || !QFile::exists(glyphFile(glyph)))
        return {};
    return glyph;
}

QString IconLibrary::glyphFile(const QString &glyph) const {
    return m_folder + QLatin1Char('/') + glyph + QStringLiteral(".svg");
}

std::optional<Icon> IconLibrary::templateIcon(const QString &name) const {
    const QString glyph = glyphFor(name);
    if (glyph.isEmpty())
        return std::nullopt;
    return Icon{glyph, std::nullopt};
}

std::optional<Icon> IconLibrary::stateIcon(const QString &name) const {
    // Splitting at the first and last underscore lets a base contain underscores: in
    // "dark_folder_open_hover" they are at 4 and 16, which leaves the 11 characters "folder_open".
    // A single underscore or an empty base is rejected.
    const qsizetype first = name.indexOf(QLatin1Char('_'));
    const qsizetype last = name.lastIndexOf(QLatin1Char('_'));
    if (first <= 0 || last <= first + 1)
        return std::nullopt;
    const auto theme = parseTheme(QStringView(name).left(first));
    const auto state = parseState(QStringView(name).mid(last + 1));
    if (!theme || !state)
        return std::nullopt;
    const QString base = name.mid(first + 1, last - first - 1);
    const QString glyph = glyphFor(base);
    if (glyph.isEmpty())
        return std::nullopt;
    // The theme comes from the name, not from the application's appearance; only the accent is the
    // current one. The colour is resolved here and stored as a plain QColor, so an Icon kept
    // across an accent or token change must be looked up again to follow it.
    const Look look{*theme == IconTheme::dark, Appearance::shared().accent(), &DesignTokenStore::shared()};
    return Icon{glyph, stateColor(base, *state).resolve(look)};
}

std::optional<Icon> IconLibrary::named(const QString &name) const {
    // "sidebar_folder_active" has the shape of a state-aware name, but "sidebar" is no theme, so
    // it goes on to the template lookup.
    if (auto icon = stateIcon(name))
        return icon;
    return templateIcon(name);
}

QImage IconLibrary::mask(const QString &glyph, int devicePixels) const {
    const QString key = maskKey(glyph, devicePixels);
    if (const auto cached = m_masks.constFind(key); cached != m_masks.constEnd())
        return *cached;
    // Taking removes the entry, so each prepared result is used once and then lives in m_masks. A
    // key never prepared yields an invalid future and the mask is drawn here; one still being
    // drawn is waited for.
    const std::shared_future<QImage> prepared = m_preparedMasks.take(key);
    const QImage coverage = prepared.valid() ? prepared.get() : drawMask(glyphFile(glyph), devicePixels);
    // Failures are not stored, so a missing glyph is tried again on the next call.
    if (coverage.isNull())
        return {};
    m_masks.insert(key, coverage);
    return coverage;
}

void IconLibrary::prepareMask(const QString &name, int devicePixels) const {
    const QString glyph = glyphFor(name);
    const QString key = maskKey(glyph, devicePixels);
    if (glyph.isEmpty() || m_masks.contains(key) || m_preparedMasks.contains(key))
        return;
    // The thread gets its own copies of the path and size and does not touch the library. The
    // future has to be kept: dropping the last one from std::async waits for the drawing to
    // finish, which would block here.
    m_preparedMasks.insert(key, std::async(std::launch::async, drawMask, glyphFile(glyph), devicePixels).share());
}

QPixmap IconLibrary::pixmap(const Icon &icon, double logicalSize, double devicePixelRatio,
                            const QColor &tint) const {
    const QColor color = icon.color.value_or(tint);
    const int devicePixels = int(std::lround(logicalSize * devicePixelRatio));
    // The folder keeps libraries apart in the shared cache. The ratio is needed beside the pixel
    // size: 16 at ratio 2 and 32 at ratio 1 are both 32 pixels, but the pixmaps differ in logical
    // size.
    const QString key = QStringLiteral("tarvel-icon:%1:%2:%3:%4")
                            .arg(m_folder + QLatin1Char('/') + icon.glyph)
                            .arg(devicePixels)
                            .arg(color.rgba(), 8, 16)
                            .arg(devicePixelRatio);
    QPixmap cached;
    if (QPixmapCache::find(key, &cached))
        return cached;

    const QImage coverage = mask(icon.glyph, devicePixels);
    if (coverage.isNull())
        return {};
    QImage tinted(coverage.size(), QImage::Format_ARGB32_Premultiplied);
    tinted.fill(color);
    {
        QPainter painter(&tinted);
        // DestinationIn multiplies the fill by the mask's alpha, so a translucent tint stays
        // translucent inside the glyph.
        painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        painter.drawImage(0, 0, coverage);
    }
    QPixmap result = QPixmap::fromImage(tinted);
    // Set before the insert, because a cache hit is returned as it is.
    result.setDevicePixelRatio(devicePixelRatio);
    QPixmapCache::insert(key, result);
    return result;
}

void IconLibrary::paint(QPainter &painter, const QRectF &box, const Icon &icon, const QColor &tint) const {
    const double side = std::min(box.width(), box.height());
    const double ratio = painting::deviceScale(painter);
    const QPixmap image = pixmap(icon, side, ratio, tint);
    if (image.isNull())
        return;
    // Whole device pixels, so strokes stay crisp.
    const QPointF topLeft(std::round((box.center().x() - side / 2) * ratio) / ratio,
                          std::round((box.center().y() - side / 2) * ratio) / ratio);
    // At ratio 2 a left edge of 2.3 becomes round(4.6) / 2 = 2.5, which is device pixel 5 when the
    // painter's origin lies on a whole pixel.
    painter.drawPixmap(topLeft, image);
}

} // namespace tarvel
