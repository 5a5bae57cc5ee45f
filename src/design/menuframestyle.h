#pragma once

#include <QProxyStyle>

namespace tarvel {

// The application's style around its menus: every QMenu (ours, the library switcher's, a text field's
// standard one) is framed by the design's hairline of the current look. Fusion frames a menu in its
// window colour darkened, which in the dark look is a near-black line on a near-black menu over a
// near-black window: the menu had no edge. The menu's fill, and everything else, is the base style's.
class MenuFrameStyle final : public QProxyStyle {
public:
    // Takes ownership of `base`.
    explicit MenuFrameStyle(QStyle *base);

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
};

// The application's style: Fusion with standard icons made when first drawn and menus framed as above.
QStyle *makeApplicationStyle();

} // namespace tarvel
