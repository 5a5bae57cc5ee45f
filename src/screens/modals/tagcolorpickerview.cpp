// The grid of tag colours in the tag row's popover.

#include "screens/modals/tagcolorpickerview.h"

#include "screens/modals/colorswatchview.h"
#include "design/systemcolors.h"
#include "design/appearance.h"
#include "design/tokencolors.h"

#include <QGridLayout>
#include <QPainter>
#include <QPainterPath>

namespace tarvel {

namespace {

// Lays the tag colours out as clickable swatches in a frameless popup that paints its own rounded
// background. The constructor builds the grid and fixes the size, which popUpBelow() then relies
// on to centre the window under its anchor. A click goes straight to the callback and leaves the
// popup open, while hiding it, for whatever reason, emits closed().
constexpr int arrowGap = 4;
constexpr qreal pickerCornerRadius = 10;

} // namespace

TagColorPickerView::TagColorPickerView(TagColor selectedColor, std::function<void(TagColor)> onColorSelected,
                                       QWidget *parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint) {
    // Without this the window's corners outside the rounded shape would be painted as an opaque
    // rectangle.
    setAttribute(Qt::WA_TranslucentBackground);
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(padding, padding, padding, padding);
    grid->setSpacing(spacing);
    const QList<TagColor> allColors = tagColorRawValues.cases();
    for (int index = 0; index < allColors.size(); ++index) {
        const TagColor color = allColors[index];
        auto *swatch = new ColorSwatchView(color, color == selectedColor, ColorSwatchView::Hover::dims, this);
        connect(swatch, &ColorSwatchView::clicked, this, [onColorSelected, color] {
            if (onColorSelected)
                onColorSelected(color);
        });
        // Fills row by row: with six columns, index 8 lands in row 1, column 2.
        grid->addWidget(swatch, index / columns, index % columns);
        m_swatches.append(swatch);
    }
    // Taken after the swatches are added, so the hint covers the whole grid. It also makes width()
    // right before the first show.
    setFixedSize(sizeHint());
}

// Uses the colour's numeric value as the list index, so cases() must list the colours in the order
// of their values, starting at 0. An index outside the list gives nullptr.
ColorSwatchView *TagColorPickerView::swatch(TagColor color) const { return m_swatches.value(int(color)); }

void TagColorPickerView::popUpBelow(QWidget *anchor) {
    const QPoint bottomCentre = anchor->mapToGlobal(QPoint(anchor->width() / 2, anchor->height() + arrowGap));
    // Centres on the anchor: at a width of 170, a centre at x = 500 puts the left edge at 415.
    move(bottomCentre.x() - width() / 2, bottomCentre.y());
    show();
}

void TagColorPickerView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The half-pixel inset centres the 1-pixel border on pixel centres, so it stays crisp and
    // inside the window.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), pickerCornerRadius,
                         pickerCornerRadius);
    painter.fillPath(shape, colors::token(QStringLiteral("surface.overlay"),
                                          systemcolors::windowBackground(Appearance::shared().isDark()))
                                .resolve());
    painter.setPen(QPen(colors::borderSubtle().resolve(), 1));
    painter.drawPath(shape);
}

void TagColorPickerView::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    emit closed();
}

} // namespace tarvel
