#pragma once

#include <QWidget>

namespace tarvel {

// The invisible strip over the edge between the sidebar and the content by which the user drags the
// sidebar wider or narrower. It takes no room in the layout (the divider is 0 wide): it lies on top of
// both panes, a few pixels either side of the edge, and shows the resize cursor.
class SidebarResizeHandle final : public QWidget {
    Q_OBJECT

public:
    static constexpr int hitWidth = 6;

    explicit SidebarResizeHandle(QWidget *parent);

    // Puts the strip over an edge at `edgeX` in the parent's coordinates.
    void placeOverEdge(int edgeX);

signals:
    // The pointer, held down, is at `x` in the parent's coordinates.
    void dragged(int x);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool m_dragging = false;
};

} // namespace tarvel
