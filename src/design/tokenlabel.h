#pragma once

#include "design/dynamiccolor.h"

#include <QLabel>

namespace tarvel {

// A QLabel whose text colour is a DynamicColor, re-applied on every appearance change.
class TokenLabel : public QLabel {
    Q_OBJECT
public:
    TokenLabel(const QString &text, const QFont &font, const DynamicColor &color, QWidget *parent = nullptr);

    void setColor(const DynamicColor &color);

private:
    void applyColor();

    DynamicColor m_color;
};

} // namespace tarvel
