#pragma once

#include "design/dynamiccolor.h"

#include <QWidget>

namespace tarvel {

// A widget that fills itself with a token colour: the dividers of the modal screens (one pixel high)
// and the shaded bars behind their content.
class TokenFill final : public QWidget {
    Q_OBJECT

public:
    TokenFill(const DynamicColor &color, QWidget *parent = nullptr);

    // A one-pixel line in the subtle border colour, as wide as its layout makes it.
    static TokenFill *divider(QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    DynamicColor m_color;
};

} // namespace tarvel
