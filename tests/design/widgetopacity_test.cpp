// A faded widget looks as Qt's opacity effect draws it: its children, a nested fade and its transparent
// parts over what lies beneath, at each opacity of a fade.
#include "design/widgetopacity.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>
#include <QWidget>

#include <gtest/gtest.h>

using namespace tarvel;

namespace {

class Disc final : public QWidget {
public:
    Disc(QColor color, QWidget *parent)
        : QWidget(parent)
        , m_color(color) {}

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(m_color);
        painter.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    }

private:
    QColor m_color;
};

TEST(WidgetOpacity, a_faded_widget_paints_as_qts_opacity_effect_paints_it) {
    QWidget window;
    window.resize(300, 240);
    window.setStyleSheet(QStringLiteral("background: #335"));
    Disc beneath(QColor(200, 120, 40), &window);
    beneath.setGeometry(20, 20, 200, 160);
    QWidget faded(&window);
    faded.setGeometry(30, 25, 240, 190);
    Disc child(QColor(10, 200, 90, 180), &faded);
    child.setGeometry(10, 10, 150, 120);
    Disc grandchild(Qt::red, &child);
    grandchild.setGeometry(50, 50, 40, 40);
    setWidgetOpacity(grandchild, 0.6);
    QLabel label(QStringLiteral("Faded text"), &faded);
    label.setGeometry(40, 140, 160, 30);
    window.show();

    // A fade's frames, the widget's content changing between them as a picture arriving would.
    const QList<double> opacities = {0.0, 0.05, 0.3, 0.5, 0.77, 0.999};
    const auto frameAt = [&](int frame) {
        label.setText(QStringLiteral("Frame %1").arg(frame));
        return window.grab().toImage();
    };
    auto *qtEffect = new QGraphicsOpacityEffect;
    faded.setGraphicsEffect(qtEffect);
    QList<QImage> expected;
    for (qsizetype frame = 0; frame < opacities.size(); ++frame) {
        qtEffect->setOpacity(opacities[frame]);
        expected.append(frameAt(int(frame)));
    }
    faded.setGraphicsEffect(nullptr);

    for (qsizetype frame = 0; frame < opacities.size(); ++frame) {
        SCOPED_TRACE(opacities[frame]);
        setWidgetOpacity(faded, opacities[frame]);
        EXPECT_DOUBLE_EQ(widgetOpacity(faded), opacities[frame]);
        EXPECT_EQ(frameAt(int(frame)), expected[frame]);
    }
    setWidgetOpacity(faded, 1);
    EXPECT_EQ(faded.graphicsEffect(), nullptr); // an opaque widget carries no effect
}

} // namespace
