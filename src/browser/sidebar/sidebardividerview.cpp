// The divider row of the sidebar.

#include "browser/sidebar/sidebardividerview.h"

#include "design/tokencolors.h"

#include <QPainter>

namespace tarvel {

SidebarDividerView::SidebarDividerView(QWidget *parent)
    : QWidget(parent) {}

void SidebarDividerView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    // A 1-pixel line, 12 pixels in from each side, a little below the middle so it sits closer to the
    // header that follows.
    const int y = int(height() / 2.0 + 7.5) - 1;
    painter.fillRect(QRect(12, y, std::max(0, width() - 24), 1), colors::borderSubtle().resolve());
}

} // namespace tarvel
