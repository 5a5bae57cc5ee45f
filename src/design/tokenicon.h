#pragma once

#include "design/dynamiccolor.h"

#include <QWidget>

namespace tarvel {

// A template icon of the set, painted at `size` in a DynamicColor: crisp at any screen density and
// recoloured on appearance changes.
class TokenIcon final : public QWidget {
    Q_OBJECT
public:
    TokenIcon(const QString &iconName, int size, const DynamicColor &color, QWidget *parent = nullptr);

    void setIconName(const QString &iconName);
    void setColor(const DynamicColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_iconName;
    DynamicColor m_color;
};

} // namespace tarvel
