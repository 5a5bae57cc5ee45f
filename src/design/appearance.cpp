/*
 * Folds the mode, the accent and the desktop's preference into one look and, when styling is
 * switched on, pushes it into Qt. The setters store their input first and then call update(),
 * which settles light or dark, installs the palette, queues repaints and signals last. palette()
 * depends on the look it is given and not on the instance.
 */
#include "design/appearance.h"

#include "design/accentcolors.h"
#include "design/designtokenstore.h"
#include "design/desktopcolorscheme.h"
#include "design/tokencolors.h"
#include "settings/appsettings.h"

#include <QApplication>
#include <QWidget>

namespace tarvel {

// The instance is created on first use and not deleted, so it stays valid for widgets torn down
// late in the program. Constructing comes before styling, because the constructor must sample the
// desktop's palette before ours replaces it.
Appearance &Appearance::shared() {
    static Appearance *appearance = [] {
        auto *created = new Appearance(&DesignTokenStore::shared());
        created->setStylesApplication(true);
        return created;
    }();
    return *appearance;
}

// The palette is sampled once. Lightness runs from 0 to 255, so a window colour of 127 counts as
// dark and 128 as light; without a GUI application the flag stays false, meaning light.
Appearance::Appearance(const DesignTokenStore *tokens, QObject *parent)
    : QObject(parent)
    , m_tokens(tokens) {
    // Read before any palette of ours is installed: this is the desktop's own.
    if (qGuiApp)
        m_desktopPaletteIsDark = QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
    m_isDark = desktopIsDark();
}

void Appearance::setMode(AppearanceMode mode) {
    m_mode = mode;
    update(false);
}

void Appearance::setAccent(AppAccentColor accent) {
    // Compared before the assignment, because update() detects only a change between light and
    // dark and must be told about the accent.
    const bool changedAccent = m_accent != accent;
    m_accent = accent;
    update(changedAccent);
}

void Appearance::setDesktopPrefersDark(std::optional<bool> prefersDark) {
    m_desktopPrefersDark = prefersDark;
    update(false);
}

void Appearance::follow(AppSettings &settings) {
    m_accent = settings.accentColor.get();
    setMode(settings.appearanceMode.get());
    settings.appearanceMode.observe(this, [this](AppearanceMode mode) { setMode(mode); });
    settings.accentColor.observe(this, [this](AppAccentColor accent) { setAccent(accent); });
}

void Appearance::watchDesktop() {
    auto *scheme = new DesktopColorScheme(this);
    // Connected before start(), so a preference reported while starting is not missed.
    connect(scheme, &DesktopColorScheme::preferenceChanged, this, &Appearance::setDesktopPrefersDark);
    scheme->start();
}

// Switching on installs the palette at once but queues no repaints; switching off leaves the
// installed palette in place.
void Appearance::setStylesApplication(bool styles) {
    m_stylesApplication = styles;
    if (styles && qobject_cast<QApplication *>(qGuiApp))
        QApplication::setPalette(palette(look()));
}

// A stated preference wins even when it is false: a desktop that asks for light gets light
// although its palette looked dark.
bool Appearance::desktopIsDark() const {
    return m_desktopPrefersDark.value_or(m_desktopPaletteIsDark);
}

void Appearance::update(bool lookChanged) {
    bool dark = false;
    switch (m_mode) {
    case AppearanceMode::system:
        dark = desktopIsDark();
        break;
    case AppearanceMode::light:
        dark = false;
        break;
    case AppearanceMode::dark:
        dark = true;
        break;
    }
    // Must precede the assignment below. Going from system to dark on a dark desktop keeps the
    // flag true, so no signal follows.
    lookChanged = lookChanged || dark != m_isDark;
    m_isDark = dark;
    // Runs on each call, even when the look is unchanged. look() reads m_isDark, so the flag has
    // to be stored by now.
    if (m_stylesApplication && qobject_cast<QApplication *>(qGuiApp)) {
        QApplication::setPalette(palette(look()));
        const QList<QWidget *> widgets = QApplication::allWidgets();
        for (QWidget *widget : widgets)
            widget->update();
    }
    // The repaints above are only queued, so directly connected listeners can rebuild what they
    // keep before those paints run.
    if (lookChanged)
        emit changed();
}

QPalette Appearance::palette(const Look &look) {
    const auto color = [&look](const DynamicColor &dynamic) {
        return dynamic.resolve(look);
    };
    const QColor window = color(colors::pageBackground());
    const QColor text = color(colors::contentStrong());
    const QColor base = color(colors::surfaceCanvas());
    const QColor muted = color(colors::surfaceMuted());
    // The default accent has no selection colour of its own here: blue stands in, in its light or
    // dark form.
    const QColor selection = look.accent == AppAccentColor::defaultColor
                                 ? accentColor(look.isDark, AppAccentColor::blue)
                                 : accentColor(look.isDark, look.accent);

    // This constructor derives the roles not set below, such as the bevel shades, from the window
    // colour.
    QPalette palette(window);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, muted);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, muted);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, color(colors::contentOnDangerStrong()));
    palette.setColor(QPalette::PlaceholderText, color(colors::contentMuted()));
    palette.setColor(QPalette::Highlight, selection);
    palette.setColor(QPalette::HighlightedText, look.isDark ? QColor(0x0A0A0A) : QColor(Qt::white));
    palette.setColor(QPalette::Link, selection);
    palette.setColor(QPalette::ToolTipBase, color(colors::surfaceOverlay()));
    palette.setColor(QPalette::ToolTipText, text);
    // Has to come last: setColor() without a group also writes the disabled group and would
    // overwrite these.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, color(colors::contentDisabled()));
    return palette;
}

} // namespace tarvel
