#pragma once

#include "design/tokencolors.h"

#include <QWidget>

namespace tarvel {

// Paints a stack of soft shadows around a rounded panel that lies `margin` inside its own rect (the
// shadows need room a panel's own widget would clip). Put it behind the panel, `margin` larger on
// every side; shadows::reach(specs) tells the margin a stack needs.
class ShadowStackView final : public QWidget {
    Q_OBJECT
public:
    explicit ShadowStackView(QWidget *parent = nullptr);

    void setCornerRadius(double radius);
    void setShadowSpecs(const QList<colors::ShadowSpec> &specs);
    void setMargin(int margin);
    QRectF panelRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_cornerRadius = 0;
    int m_margin = 0;
    QList<colors::ShadowSpec> m_specs;
};

} // namespace tarvel
