#pragma once

#include <QWidget>

namespace tarvel {

// What every chip of the inspector shares: a rounded background in the secondary action colour that
// turns to its hover colour while the pointer is inside. Subclasses draw or hold their content on top.
class ChipView : public QWidget {
    Q_OBJECT

public:
    static constexpr double cornerRadius = 6;

    bool isHovered() const { return m_hovered; }
    // Sets the hover state as the pointer would (tests use it).
    void setHovered(bool hovered);

protected:
    explicit ChipView(QWidget *parent = nullptr);

    // Called after the hover state changed, before the repaint.
    virtual void hoverChanged() {}

    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    bool m_hovered = false;
};

} // namespace tarvel
