#include "browser/inspector/tagchipview.h"

#include "design/tokencolors.h"

#include <QPainter>

namespace tarvel {

namespace {

constexpr QSize colorBarSize{2, 12};
constexpr double colorBarRadius = 1;

QWidget *makeColorBarSlot() {
    auto *slot = new QWidget;
    slot->setFixedSize(colorBarSize);
    return slot;
}

} // namespace

TagChipView::TagChipView(const Tag &tag, QWidget *parent)
    : RemovableChipView(tag.id, tag.name, makeColorBarSlot(), parent)
    , m_tag(tag) {}

void TagChipView::paintEvent(QPaintEvent *event) {
    RemovableChipView::paintEvent(event);
    // The bar is drawn here, in the slot the layout keeps for it, so the chip alone owns its colours.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colors::tagColor(m_tag.color).resolve());
    painter.drawRoundedRect(QRectF(leading().geometry()), colorBarRadius, colorBarRadius);
}

} // namespace tarvel
