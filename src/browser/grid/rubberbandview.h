#pragma once

#include <QWidget>

namespace tarvel {

// The rectangle drawn while the pointer drags a rubber-band selection over the grid: the accent colour at
// 10 % over a one-pixel accent border, square corners.
class RubberBandView final : public QWidget {
    Q_OBJECT

public:
    explicit RubberBandView(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace tarvel
