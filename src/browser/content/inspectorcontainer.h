#pragma once

#include <QPointer>
#include <QWidget>

namespace tarvel {

// The inspector's pane in the content split view. While the pane slides in or out, or is shut, it keeps the
// inspector laid out at its content width, so the inspector is clipped instead of reflowing at every frame;
// at rest the inspector fills the pane, however narrow a small window leaves it. The pane draws the page
// background under it.
class InspectorContainer final : public QWidget {
    Q_OBJECT

public:
    explicit InspectorContainer(QWidget *parent = nullptr);

    // Puts `view` in the pane (taking ownership; the view there before is deleted).
    void setView(QWidget *view);
    QWidget *view() const { return m_view; }

    double contentWidth() const { return m_contentWidth; }
    void setContentWidth(double width);
    void setSliding(bool sliding);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void layoutView();

    QPointer<QWidget> m_view;
    double m_contentWidth = 0;
    bool m_sliding = false;
};

} // namespace tarvel
