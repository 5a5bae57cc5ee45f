#pragma once

#include "design/dynamiccolor.h"

#include <QAbstractButton>

namespace tarvel {

class KeyboardFocusRing;

// A button drawn as its title only, without border or background ("Select All"); in the muted text
// colour while disabled, readable at 3:1 on the bars it sits on. A Tab stop that Space and Return press,
// ringed when the keyboard brings the focus.
class PlainTextButton final : public QAbstractButton {
    Q_OBJECT

public:
    PlainTextButton(const QString &title, const QFont &font, const DynamicColor &color, QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    DynamicColor m_color;
    KeyboardFocusRing *m_focusRing;
};

} // namespace tarvel
