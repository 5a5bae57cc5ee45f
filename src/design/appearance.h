#pragma once

#include "design/look.h"
#include "settings/appaccentcolor.h"
#include "settings/appearancemode.h"

#include <QObject>
#include <QPalette>

#include <optional>

namespace tarvel {

class AppSettings;
class DesignTokenStore;

// The application's appearance: light or dark, and the accent. Light or dark comes from the
// appearance setting; for `system` from the desktop's colour-scheme portal, and without one from
// the lightness of the desktop's palette.
//
// changed() fires after every change of the look. The shared instance then also installs a palette
// made from the tokens (so Qt's own widgets match) and repaints every widget: widgets that resolve
// their DynamicColors while painting need nothing else. A widget that keeps something derived from
// colours (a tinted pixmap, a layer of its own) connects to changed() and rebuilds it.
class Appearance final : public QObject {
    Q_OBJECT
public:
    // The application's appearance over the compiled-in tokens. The composition root connects it to
    // the settings (follow) and the desktop (watchDesktop); until then it is light with no accent.
    static Appearance &shared();

    // `tokens` may be null (every colour draws its fallback); it must outlive the appearance.
    explicit Appearance(const DesignTokenStore *tokens, QObject *parent = nullptr);

    Look look() const { return {isDark(), m_accent, m_tokens}; }
    bool isDark() const { return m_isDark; }
    AppearanceMode mode() const { return m_mode; }
    AppAccentColor accent() const { return m_accent; }

    void setMode(AppearanceMode mode);
    void setAccent(AppAccentColor accent);
    // The desktop's preference (from the portal); none falls back to the palette's lightness.
    void setDesktopPrefersDark(std::optional<bool> prefersDark);

    // Takes the mode and accent from `settings` now and at every assignment.
    void follow(AppSettings &settings);
    // Listens to the desktop's colour-scheme preference.
    void watchDesktop();
    // Whether each change installs the token palette in the application and repaints every widget.
    void setStylesApplication(bool styles);

    // Qt's palette for a look: windows, text, fields, selection and tool tips from the tokens.
    static QPalette palette(const Look &look);

signals:
    void changed();

private:
    // Works out light or dark again; repaints and signals when that or `lookChanged` says so.
    void update(bool lookChanged);
    bool desktopIsDark() const;

    const DesignTokenStore *m_tokens;
    AppearanceMode m_mode = AppearanceMode::system;
    AppAccentColor m_accent = AppAccentColor::defaultColor;
    std::optional<bool> m_desktopPrefersDark;
    bool m_desktopPaletteIsDark = false;
    bool m_isDark = false;
    bool m_stylesApplication = false;
};

} // namespace tarvel
