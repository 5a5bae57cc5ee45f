/*
 * Holds one view and places it by hand instead of through a layout, so that the view can be wider
 * than the pane. A new view, content width, sliding state or size each end in layoutView.
 */
#include "browser/content/inspectorcontainer.h"

#include "design/design.h"

#include <QPainter>
#include <QResizeEvent>

#include <cmath>

namespace tarvel {

InspectorContainer::InspectorContainer(QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("InspectorPane"));
}

void InspectorContainer::setView(QWidget *view) {
    // The guarded pointer is null if the view was destroyed elsewhere, and the delete then does
    // nothing.
    delete m_view.data();
    m_view = view;
    if (!view)
        return;
    view->setParent(this);
    layoutView();
    view->show();
}

void InspectorContainer::setContentWidth(double width) {
    m_contentWidth = width;
    layoutView();
}

void InspectorContainer::setSliding(bool sliding) {
    m_sliding = sliding;
    layoutView();
}

void InspectorContainer::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    layoutView();
}

void InspectorContainer::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), colors::pageBackground().resolve());
}

void InspectorContainer::layoutView() {
    if (!m_view)
        return;
    const bool keepsContentWidth = m_sliding || this->width() == 0;
    // With a content width of 300, a pane 120 wide in mid-slide gives a view of 300, clipped at
    // the right; a pane of 400 gives 400, so no gap opens.
    const int width = keepsContentWidth ? std::max(this->width(), int(std::lround(m_contentWidth))) : this->width();
    m_view->setGeometry(0, 0, width, height());
}

} // namespace tarvel
