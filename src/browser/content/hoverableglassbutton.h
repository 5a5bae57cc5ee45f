#pragma once

#include "design/paintedbutton.h"

#include <QString>

namespace tarvel {

// The toolbar's glass button: a capsule in the glass look (translucent fill, hairline, soft shadow)
// with a state-aware icon and an optional title. It can be drawn hovered without the pointer
// (setForceHoverAppearance: its popover is open), and its title can be faded (setTitleVisibility),
// which the filter buttons use when they shrink to their icons. The click fires on mouse-down.
class HoverableGlassButton final : public PaintedButton {
    Q_OBJECT
public:
    static constexpr double buttonHeight = 32;

    // `iconBaseName` names the state icons ("sidebarleft" → "dark_sidebarleft_hover").
    explicit HoverableGlassButton(const QString &iconBaseName, QWidget *parent = nullptr);

    QString iconBaseName() const { return m_iconBaseName; }
    QString title() const { return m_title; }
    void setTitle(const QString &title);
    double titleVisibility() const { return m_titleVisibility; }
    void setTitleVisibility(double visibility);
    bool forceHoverAppearance() const { return m_forceHover; }
    void setForceHoverAppearance(bool force);
    // Hovered by the pointer or forced: the hover icon, the strong title colour and the hover fill.
    bool looksHovered() const { return isHovered() || m_forceHover; }
    // The state icon asked for now ("light_tag_hover").
    QString iconResourceName() const;

    // The width that shows the icon and the whole title; a square without a title.
    double fittingWidth() const { return fittingWidth(font(), m_title); }
    static double fittingWidth(const QFont &font, const QString &title);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_iconBaseName;
    QString m_title;
    double m_titleVisibility = 1;
    bool m_forceHover = false;
};

} // namespace tarvel
