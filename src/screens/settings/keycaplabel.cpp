// A key cap of the Extension tab's shortcut list.

#include "screens/settings/keycaplabel.h"

#include "design/design.h"

#include <QPainter>

namespace tarvel {

namespace {
constexpr int minimumSide = 20;
constexpr int keycapHorizontalPadding = 4;
constexpr double keycapCornerRadius = 5;

// Shared by sizeHint() and paintEvent(), so the text is measured in the font it is drawn in.
QFont capFont() { return fonts::system(11, QFont::Medium); }
} // namespace

KeyCapLabel::KeyCapLabel(const QString &key, QWidget *parent)
    : QWidget(parent)
    , m_key(key) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The key is painted, not held by a label, so assistive tools need it as a name.
    setAccessibleName(key);
}

QSize KeyCapLabel::sizeHint() const {
    const QFontMetrics metrics(capFont());
    // A text 7 wide needs 7 + 8 = 15 and gets the minimum 20; one 30 wide gets 38.
    return {std::max(minimumSide, metrics.horizontalAdvance(m_key) + 2 * keycapHorizontalPadding),
            std::max(minimumSide, metrics.height())};
}

void KeyCapLabel::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor subtle = colors::contentSubtle().resolve();
    QColor outline = subtle;
    // Scales the colour's own opacity, so a colour at 0.5 gives an outline at 0.1.
    outline.setAlphaF(subtle.alphaF() * 0.2);
    painter.setPen(QPen(outline, 1));
    painter.setBrush(Qt::NoBrush);
    // A pen is centred on its path; the half-pixel inset keeps the 1-wide line inside the widget
    // and sharp.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), keycapCornerRadius,
                            keycapCornerRadius);
    painter.setFont(capFont());
    painter.setPen(subtle);
    painter.drawText(rect(), Qt::AlignCenter, m_key);
}

} // namespace tarvel
