/*
 * Turns a left-button drag into positions in the parent's coordinates; it never moves itself, so
 * whoever handles dragged() has to call placeOverEdge().
 */
#include "shell/sidebarresizehandle.h"

#include <QMouseEvent>

namespace tarvel {

SidebarResizeHandle::SidebarResizeHandle(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("SidebarResizeHandle"));
    setCursor(Qt::SplitHCursor);
}

void SidebarResizeHandle::placeOverEdge(int edgeX) {
    // With a hitWidth of 6, an edge at 200 puts the strip at x 197 to 202.
    setGeometry(edgeX - hitWidth / 2, 0, hitWidth, parentWidget()->height());
}

void SidebarResizeHandle::mousePressEvent(QMouseEvent *event) {
    m_dragging = event->button() == Qt::LeftButton;
    event->accept();
}

void SidebarResizeHandle::mouseMoveEvent(QMouseEvent *event) {
    if (m_dragging)
        emit dragged(int(mapToParent(event->position()).x()));
}

void SidebarResizeHandle::mouseReleaseEvent(QMouseEvent *event) {
    if (m_dragging && event->button() == Qt::LeftButton)
        m_dragging = false;
}

} // namespace tarvel
