#pragma once

#include "browser/inspector/chipview.h"

namespace tarvel {

class KeyboardFocusRing;

// The square chip with a plus that ends the tag and folder chip rows; a click asks its section to open
// the matching picker, as do Space and Return once Tab has brought the focus to it.
class AddChipView final : public ChipView {
    Q_OBJECT

public:
    static constexpr int side = 26;
    static constexpr int iconSide = 14;

    explicit AddChipView(QWidget *parent = nullptr);

    // The state-aware icon drawn now: "dark_add_hover", "light_add_default", …
    QString iconName() const;

    QSize sizeHint() const override { return {side, side}; }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    KeyboardFocusRing *m_focusRing;
};

} // namespace tarvel
