// A button of the settings screen's tab bar.

#include "screens/settings/settingstabbutton.h"

#include "design/design.h"
#include "design/iconlibrary.h"

#include <QPainter>
#include <QPainterPath>

namespace tarvel {

namespace {
constexpr int tabHorizontalPadding = 12;
constexpr int tabVerticalPadding = 8;
constexpr int tabIconSize = 16;
constexpr int iconToTitle = 6;
constexpr int tabCornerRadius = 10;

// Shared by sizeHint() and paintEvent(), so the title is measured in the font it is drawn with.
QFont tabTitleFont() {
    return fonts::token(QStringLiteral("font-size.s"), 13);
}
} // namespace

SettingsTabButton::SettingsTabButton(SettingsTab tab, QWidget *parent)
    : PaintedButton(ClickOn::release, HoverRule::followsPointer, parent)
    , m_tab(tab) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(title());
}

QString SettingsTabButton::title() const { return settingsTabTitles.text(m_tab); }

// Selecting a tab calls this on every button of the bar; the early return limits the repaint to
// those whose state changes.
void SettingsTabButton::setSelected(bool selected) {
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
}

QString SettingsTabButton::iconName(SettingsTab tab) {
    switch (tab) {
    case SettingsTab::general:
        return QStringLiteral("config");
    case SettingsTab::library:
        return QStringLiteral("all");
    case SettingsTab::ai:
        return QStringLiteral("ai");
    case SettingsTab::webCapture:
        return QStringLiteral("extension");
    case SettingsTab::sounds:
        return QStringLiteral("speaker.wave.2");
    case SettingsTab::about:
        return QStringLiteral("about");
    }
    // Reached for a value that none of the cases lists, which then has an empty icon name.
    return {};
}

// Lists icon names in order of preference, for paintEvent() to take the first one the library has.
// A selected tab tries active, then hover, then default. For an unselected tab the first and last
// names are the same, so hover is used only when there is no default icon.
QStringList SettingsTabButton::iconCandidates(SettingsTab tab, bool isDark, bool selected) {
    const IconTheme theme = isDark ? IconTheme::dark : IconTheme::light;
    const QString base = iconName(tab);
    return {stateIconName(theme, base, selected ? IconState::active : IconState::defaultState),
            stateIconName(theme, base, IconState::hover), stateIconName(theme, base, IconState::defaultState)};
}

// With a title 40 wide and 14 high the hint is 24 + 16 + 6 + 40 = 86 by 16 + 16 = 32. The icon
// sets the height until the font is taller than 16.
QSize SettingsTabButton::sizeHint() const {
    const QFontMetrics metrics(tabTitleFont());
    return {2 * tabHorizontalPadding + tabIconSize + iconToTitle + metrics.horizontalAdvance(title()),
            2 * tabVerticalPadding + std::max(tabIconSize, metrics.height())};
}

// Returns the radius of the painted fill, so that the focus ring can follow the same corners.
double SettingsTabButton::focusRingRadius() const { return tabCornerRadius; }

void SettingsTabButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Selection wins over hover: a selected tab keeps the accent fill under the pointer, and a tab
    // that is neither gets no fill.
    if (m_selected || isHovered()) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), tabCornerRadius, tabCornerRadius);
        painter.fillPath(shape,
                         (m_selected ? colors::actionsPrimaryDefault() : colors::actionsSecondaryHover()).resolve());
    }
    const QColor foreground = (m_selected ? colors::contentOnAccentStrong() : colors::contentStrong()).resolve();
    // x is where the next item starts. It moves from 12 to 34 only once an icon has been drawn, so
    // without one the title begins at the padding and leaves no gap.
    int x = tabHorizontalPadding;
    for (const QString &name : iconCandidates(m_tab, Appearance::shared().isDark(), m_selected)) {
        if (const std::optional<Icon> icon = IconLibrary::shared().stateIcon(name)) {
            // Drawn in the label's colour, so the mark reads on the accent fill as the title does.
            IconLibrary::shared().paint(painter,
                                        QRectF(x, (height() - tabIconSize) / 2.0, tabIconSize, tabIconSize),
                                        Icon{icon->glyph, std::nullopt}, foreground);
            x += tabIconSize + iconToTitle;
            break;
        }
    }
    painter.setFont(tabTitleFont());
    painter.setPen(foreground);
    // The title gets what is left up to the right padding: in a button 180 wide with an icon, 180
    // - 34 - 12 = 134.
    painter.drawText(QRect(x, 0, width() - x - tabHorizontalPadding, height()),
                     Qt::AlignVCenter | Qt::AlignLeft, title());
}

} // namespace tarvel
