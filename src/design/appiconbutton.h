#pragma once

#include "design/paintedbutton.h"

#include <QString>

namespace tarvel {

enum class AppIconButtonVariant { ghost, secondary, filled, primary, glass, hudGlass };
enum class AppIconButtonSize { xsmall, small, medium, large };

struct AppIconButtonMetrics {
    int side; // a circle: the corner radius is half of it
    int iconSize;
};

AppIconButtonMetrics appIconButtonMetrics(AppIconButtonSize size);

// How the icon is drawn while its owner animates it (a pulse, a swap of icons): scaled about the
// icon's centre, faded, and moved down by `offsetY` pixels. The fill is not affected.
struct AppIconButtonIconTransform {
    double scale = 1;
    double opacity = 1;
    double offsetY = 0;
    bool operator==(const AppIconButtonIconTransform &) const = default;
};

// The round icon-only button of the toolbar, the sidebar and the inspector. One icon, tried in this
// order: a state-aware base name (`pdfIconName`: "close" → "dark_close_hover"), a template icon by
// symbol name, nothing. The click fires on mouse-down. A disabled button keeps full opacity, shows its
// resting fill with a disabled tint, and lets clicks through to what lies behind it.
class AppIconButton final : public PaintedButton {
    Q_OBJECT
public:
    AppIconButton(const QString &symbolName, const QString &pdfIconName, AppIconButtonVariant variant,
                  AppIconButtonSize size, QWidget *parent = nullptr);

    AppIconButtonVariant variant() const { return m_variant; }
    AppIconButtonSize buttonSize() const { return m_size; }
    void setVariant(AppIconButtonVariant variant);
    void setSize(AppIconButtonSize size);
    void setSymbolName(const QString &symbolName);
    const QString &symbolName() const { return m_symbolName; }
    void setPdfIconName(const QString &baseName);
    void setActive(bool active);
    bool isActive() const { return m_active; }
    // Keeps the state-aware icon at "default" whatever hover and active say; applies at the next repaint.
    void setDisableHoverIconChange(bool disable);
    void setIconTransform(const AppIconButtonIconTransform &transform);
    const AppIconButtonIconTransform &iconTransform() const { return m_iconTransform; }

    // The state-aware icon name asked for now, empty without a base name.
    QString pdfIconResourceName() const;
    bool looksHovered() const { return isEnabled() && isHovered(); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    double focusRingRadius() const override;
    void changeEvent(QEvent *event) override;

private:
    AppIconButtonVariant m_variant;
    AppIconButtonSize m_size;
    QString m_symbolName;
    QString m_pdfIconName;
    bool m_active = false;
    bool m_disableHoverIconChange = false;
    AppIconButtonIconTransform m_iconTransform;
};

} // namespace tarvel
