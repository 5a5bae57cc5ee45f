// A round library colour swatch.

#include "screens/modals/librarycolorswatch.h"

#include "design/iconlibrary.h"

#include <QPainter>

#include <cmath>

namespace tarvel {

namespace {

// Paints one library colour as a filled circle and reports a pick through picked(), which carries
// that colour. A pick does not mark the swatch as chosen; the check mark appears only when the
// owner calls setChosen(), so the owner decides which swatch of a row carries it.
constexpr double librarySwatchCheckmarkSize = 8;

} // namespace

QColor libraryDisplayColor(LibraryColor color) {
    const RgbColor rgb = tarvel::color(color);
    return QColor::fromRgbF(float(rgb.r), float(rgb.g), float(rgb.b));
}

LibraryColorSwatch::LibraryColorSwatch(LibraryColor color, double diameter, QWidget *parent)
    : PaintedButton(ClickOn::release, HoverRule::followsPointer, parent)
    , m_color(color) {
    // Whole pixels that never exceed the circle, so fifteen swatches fit the sheet's 432-pixel row.
    const int side = int(std::floor(diameter));
    // A diameter of 25.07 gives a side of 25, so fifteen swatches with fourteen gaps of 4 take 15
    // × 25 + 14 × 4 = 431 pixels.
    setFixedSize(side, side);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(libraryColorRawValues.text(color));
    connect(this, &PaintedButton::clicked, this, [this] { emit picked(m_color); });
}

void LibraryColorSwatch::setChosen(bool chosen) {
    if (m_chosen == chosen)
        return;
    m_chosen = chosen;
    update();
}

void LibraryColorSwatch::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(libraryDisplayColor(m_color));
    const QRectF circle(rect());
    painter.drawEllipse(circle);
    if (!m_chosen)
        return;
    if (const std::optional<Icon> check = IconLibrary::shared().templateIcon(QStringLiteral("checkmark"))) {
        // The box is one unit larger than the mark on each side: 8 + 2 = 10 wide, starting 8 / 2 +
        // 1 = 5 left of and above the centre.
        const QRectF box(circle.center() -
                             QPointF(librarySwatchCheckmarkSize / 2 + 1, librarySwatchCheckmarkSize / 2 + 1),
                         QSizeF(librarySwatchCheckmarkSize + 2, librarySwatchCheckmarkSize + 2));
        IconLibrary::shared().paint(painter, box, *check, Qt::white);
    }
}

// Measures the distance from the centre, so the corners of the square widget do not count. With a
// side of 25 the limit is 12.5, while a corner lies about 17.7 away.
bool LibraryColorSwatch::hitsButton(QPointF point) const {
    const QPointF offset = point - QRectF(rect()).center();
    return std::hypot(offset.x(), offset.y()) <= width() / 2.0;
}

} // namespace tarvel
