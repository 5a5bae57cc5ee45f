#pragma once

#include <QProxyStyle>

namespace tarvel {

// The application's style around its menus: every QMenu (ours, the library switcher's, a text field's
// standard one) is edged, and its groups parted, by one line colour of the current look. Fusion draws both
// in shades of black: a separator was black at a quarter's opacity (195 on a fill of 255 in the light
// look, 14 on 18 in the dark: not there) and the edge a darkened window colour (a near-black line on a
// near-black menu over a near-black window). It also marks the menu bar's title that the keys are on while
// no menu is open. The menu's fill, and everything else, is the base style's.
class MenuFrameStyle final : public QProxyStyle {
public:
    // Takes ownership of `base`.
    explicit MenuFrameStyle(QStyle *base);

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget = nullptr) const override;

    // The fill of a menu painted with `palette`, and the colour of its edge and separators: the fill a
    // quarter of the way to the menu's text, so that they show alike in both looks (197 on 255 in the
    // light look, near Fusion's separators there; 73 on 18 in the dark).
    static QColor menuFill(const QPalette &palette);
    static QColor menuLine(const QPalette &palette);
};

// The application's style: Fusion with standard icons made when first drawn and menus framed as above.
QStyle *makeApplicationStyle();

} // namespace tarvel
