// A faded widget looks as Qt's opacity effect draws it: its children, a nested fade and its transparent
// parts over what lies beneath, at each opacity of a fade, and on a device of twice the pixels.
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

// The window drawn on an image of `ratio` device pixels to the point, as a screen of that scale shows it.
QImage drawnAt(QWidget &window, qreal ratio) {
    QImage image(window.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    window.render(&image);
    return image;
}

class WidgetOpacityAtRatio : public testing::TestWithParam<qreal> {};

// A widget with no background of its own, whose content moves from frame to frame of a fade as a picture
// being laid out does: each frame shows that frame's content alone over what lies beneath, never what an
// earlier frame left, at the device's own resolution.
TEST_P(WidgetOpacityAtRatio, a_see_through_widget_whose_content_moves_fades_as_qts_effect_fades_it) {
    const qreal ratio = GetParam();
    QWidget window;
    window.resize(260, 200);
    window.setAutoFillBackground(true);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, QColor(40, 60, 90));
    window.setPalette(palette);
    Disc beneath(QColor(200, 120, 40), &window);
    beneath.setGeometry(10, 10, 160, 140);
    QWidget faded(&window); // paints nothing itself: what lies beneath shows through it
    faded.setGeometry(20, 15, 220, 170);
    Disc moving(QColor(10, 200, 90, 160), &faded);
    QLabel label(&faded);
    label.setGeometry(10, 130, 180, 30);
    window.show();

    const QList<double> opacities = {0.1, 0.35, 0.5, 0.65, 0.9};
    const auto frameAt = [&](qsizetype frame) {
        moving.setGeometry(int(10 + 25 * frame), int(5 + 15 * frame), 90, 80);
        label.setText(QStringLiteral("Frame %1").arg(frame));
        return drawnAt(window, ratio);
    };
    auto *qtEffect = new QGraphicsOpacityEffect;
    faded.setGraphicsEffect(qtEffect);
    QList<QImage> expected;
    for (qsizetype frame = 0; frame < opacities.size(); ++frame) {
        qtEffect->setOpacity(opacities[frame]);
        expected.append(frameAt(frame));
    }
    faded.setGraphicsEffect(nullptr);

    for (qsizetype frame = 0; frame < opacities.size(); ++frame) {
        SCOPED_TRACE(opacities[frame]);
        setWidgetOpacity(faded, opacities[frame]);
        const QImage drawn = frameAt(frame);
        ASSERT_EQ(drawn.size(), expected[frame].size());
        EXPECT_EQ(drawn, expected[frame]);
    }
}

INSTANTIATE_TEST_SUITE_P(DevicePixelRatios, WidgetOpacityAtRatio, testing::Values(1.0, 2.0),
                         [](const testing::TestParamInfo<qreal> &info) {
                             return info.param == 1 ? std::string("one") : std::string("two");
                         });

} // namespace
