/*
 * Tests the widgets and painting helpers by driving them directly: keys and mouse presses go in,
 * and state, signals or pixels are read back. Widget tests build a control from a description or
 * options, change it, and check what was kept and what was replaced. Painting tests draw into a
 * QImage, and the ones for banded and rounded fills compare each pixel with the plain QPainter
 * drawing. Notifications and the appearance go through objects shared by the whole process, so a
 * test that changes the appearance has to set it back.
 */
#include "design/appearance.h"
#include "design/controlpainting.h"
#include "design/fonts.h"
#include "design/iconbuttonviews.h"
#include "design/shadowpainter.h"
#include "design/styledtextfield.h"
#include "design/tarvelbutton.h"
#include "design/tarvellogo.h"
#include "design/tarveltextfield.h"
#include "design/tarvelviewcontroller.h"
#include "platform/notificationcenter.h"

#include <QLineEdit>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace tarvel;

namespace {

// Smallest view with an observer: it counts the posts it receives, so a double registration would
// show as two for one post.
class LibraryView final : public TarvelViewController {
public:
    int opened = 0;

protected:
    void setupObservers() override {
        // Capturing this is sound only because the registration ends with the view; an observer
        // that lived longer would call into freed memory.
        observe(QStringLiteral("libraryDidOpen"), [this] { ++opened; });
    }
};

TEST(TarvelViewController, observers_live_exactly_as_long_as_the_view) {
    // Created with new so that the test decides when the view dies, between the two posts.
    auto *view = new LibraryView;
    view->loadViewIfNeeded();
    view->loadViewIfNeeded(); // setupObservers runs once
    NotificationCenter::defaultCenter().post(QStringLiteral("libraryDidOpen"));
    EXPECT_EQ(view->opened, 1);
    EXPECT_EQ(view->notificationObservers().size(), 1);
    delete view;
    // Nothing may reach the destroyed view (a crash under the sanitizers if it did).
    NotificationCenter::defaultCenter().post(QStringLiteral("libraryDidOpen"));
}

TEST(TarvelLogo, strokes_scale_with_the_smaller_side_from_the_origin) {
    // Flattens a path to its element positions, dropping whether each one is a move or a line, so
    // paths compare as plain lists.
    const auto points = [](const QPainterPath &path) {
        QList<QPointF> list;
        for (int i = 0; i < path.elementCount(); ++i)
            list << QPointF(path.elementAt(i));
        return list;
    };
    // A 24 by 24 rectangle gives the logo's coordinates at scale 1.
    const QList<QPointF> square = points(tarvelLogoPath(QRectF(0, 0, 24, 24)));
    EXPECT_EQ(square, (QList<QPointF>{{4, 4}, {4, 20}, {9, 4}, {9, 20}, {14, 4.25}, {20, 20}}));
    // The smaller side is still 24, so the scale stays 1. The spare width is left on the right and
    // the logo is not centred, so the points are the same.
    EXPECT_EQ(points(tarvelLogoPath(QRectF(0, 0, 48, 24))), square);
}

TEST(StyledTextField, return_submits_once_and_is_consumed) {
    StyledTextField field(
        {QStringLiteral("Tag"), QStringLiteral("Name"), QFont(), Qt::white, Qt::blue, Qt::white});
    int submitted = 0;
    field.setOnSubmit([&submitted] { ++submitted; });
    // A plain QLineEdit emits editingFinished on Return. A count of zero shows that the key never
    // reached that handling, so submitting cannot happen a second time through the signal.
    QSignalSpy editingFinished(&field, &QLineEdit::editingFinished);
    QTest::keyClick(&field, Qt::Key_Return);
    EXPECT_EQ(submitted, 1);
    EXPECT_EQ(editingFinished.count(), 0);
}

TEST(StyledTextField, update_keeps_selection_when_the_text_is_the_same) {
    StyledTextField field(
        {QStringLiteral("Portraits"), QStringLiteral("Name"), QFont(), Qt::white, Qt::blue, Qt::white});
    // Selects three characters from index 2, "rtr" in "Portraits".
    field.setSelection(2, 3);
    // Same text, other placeholder. Setting the text again would clear the selection, so update()
    // must leave an equal text alone.
    field.update(
        {QStringLiteral("Portraits"), QStringLiteral("Other"), QFont(), Qt::white, Qt::blue, Qt::white});
    EXPECT_EQ(field.selectionStart(), 2);
    EXPECT_EQ(field.placeholderText(), QStringLiteral("Name")); // the placeholder is fixed when made
    // A text that differs does replace the one in the field.
    field.update({QStringLiteral("Places"), QString(), QFont(), Qt::white, Qt::blue, Qt::white});
    EXPECT_EQ(field.text(), QStringLiteral("Places"));
}

TEST(IconButtonViews, update_replaces_what_a_click_runs) {
    int first = 0;
    int second = 0;
    // A plain description of the button: make() builds the widget from it and update() carries
    // later changes over to an existing one.
    AppIconButtonView description{QStringLiteral("close"),
                                  AppIconButtonVariant::ghost,
                                  AppIconButtonSize::small,
                                  false,
                                  false,
                                  [&first] {
                                      ++first;
                                  }};
    std::unique_ptr<AppIconButton> button(description.make());
    // The press alone runs the action; no release is sent.
    QTest::mousePress(button.get(), Qt::LeftButton);
    description.variant = AppIconButtonVariant::primary;
    description.action = [&second] {
        ++second;
    };
    // Until this call the button keeps its first action, since changing the description does not
    // touch the widget.
    description.update(button.get());
    QTest::mousePress(button.get(), Qt::LeftButton);
    // Still one after the second press: the new action replaced the old one and was not added to
    // it.
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
    // Even while hovered, a primary button names the default-state icon.
    button->setHovered(true);
    EXPECT_TRUE(button->pdfIconResourceName().endsWith(QStringLiteral("_close_default"))); // primary
}

TEST(TarvelTextFieldWithFocus, sizes_and_disabled_state) {
    TarvelTextFieldOptions options;
    options.size = TarvelTextFieldSize::xsmall;
    options.label = QStringLiteral("Name");
    TarvelTextFieldWithFocus xsmall(options);
    EXPECT_EQ(xsmall.lineEdit()->font().pixelSize(), 12);
    EXPECT_EQ(tarvelTextFieldMetrics(TarvelTextFieldSize::xsmall).rowHeight, 28);
    EXPECT_EQ(tarvelTextFieldMetrics(TarvelTextFieldSize::small).labelFontSize, 12);
    EXPECT_EQ(tarvelTextFieldMetrics(TarvelTextFieldSize::small).inputFontSize, 14);

    options.isDisabled = true;
    TarvelTextFieldWithFocus disabled(options);
    EXPECT_FALSE(disabled.lineEdit()->isEnabled());
    // Taken before the hover as the reference, so the check does not depend on what the disabled
    // colour is.
    const QColor rest = disabled.fieldColor();
    disabled.setRowHovered(true);
    EXPECT_EQ(disabled.fieldColor(), rest); // hover is ignored while disabled
}

TEST(TarvelTextFieldWithFocus, return_submits_and_error_line_shows_even_empty) {
    TarvelTextFieldOptions options;
    // An empty string is still a value in the optional, so the error line is shown without text;
    // only nullopt, set further down, takes it away.
    options.errorText = QString();
    TarvelTextFieldWithFocus field(options);
    field.show();
    QSignalSpy submitted(&field, &TarvelTextFieldWithFocus::submitted);
    QTest::keyClick(field.lineEdit(), Qt::Key_Return);
    EXPECT_EQ(submitted.count(), 1);
    EXPECT_TRUE(field.showsErrorLine());
    field.setErrorText(std::nullopt);
    EXPECT_FALSE(field.showsErrorLine());
}

TEST(Shadows, blurred_masks_are_made_once_per_shape) {
    const QImage first = shadows::blurredMask(QSize(100, 60), 12, 8);
    const QImage again = shadows::blurredMask(QSize(100, 60), 12, 8);
    // Equal cache keys mean both images share the same data, which shows that the second call drew
    // nothing. Comparing pixels would also pass for a mask drawn twice.
    EXPECT_EQ(first.cacheKey(), again.cacheKey());
    EXPECT_GT(first.width(), 100); // padded for the blur
    // Soft: the edge is neither empty nor full.
    const int pad = (first.width() - 100) / 2;
    const int edge = qAlpha(first.pixel(pad, first.height() / 2));
    EXPECT_GT(edge, 30);
    EXPECT_LT(edge, 230);
    // The widest shadow of the set must fit in the reach, here at least 28, or its edge would be
    // cut off.
    EXPECT_GE(shadows::reach(colors::largeElevationSpecs()), 18 + 10);
}

TEST(Painting, tabular_digits_keep_a_counter_the_same_width) {
    QImage image(200, 40, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.setFont(fonts::system(13));
    // The function returns the width it used. In proportional figures "111" would be narrower than
    // "808", and a running counter would jitter.
    EXPECT_DOUBLE_EQ(painting::tabularText(painter, {0, 20}, QStringLiteral("111"), true),
                     painting::tabularText(painter, {0, 20}, QStringLiteral("808"), true));
}

TEST(Painting, device_scale_follows_screen_density_and_render_scale) {
    QImage retina(20, 20, QImage::Format_ARGB32_Premultiplied);
    // Set before the painter opens, which takes the ratio from the image.
    retina.setDevicePixelRatio(2);
    QPainter onRetina(&retina);
    EXPECT_DOUBLE_EQ(painting::deviceScale(onRetina), 2.0);
    QImage plain(20, 20, QImage::Format_ARGB32_Premultiplied);
    QPainter scaled(&plain);
    scaled.scale(2, 2); // as a render into a denser image does
    EXPECT_DOUBLE_EQ(painting::deviceScale(scaled), 2.0);
}

// A tall fill in bands is the fill in one piece, for translucent and opaque colours, inside a clip.
TEST(Painting, a_fill_in_bands_is_the_pixels_of_one_fill) {
    // The translucent colour is the strict case: a row covered by two bands would be blended twice
    // and come out lighter, while an opaque colour would hide such an overlap.
    for (const QColor &color : {QColor::fromRgbF(1, 1, 1, 0.06f), QColor(40, 41, 44)}) {
        const auto draw = [&](bool inBands) {
            QImage image(40, 700, QImage::Format_ARGB32_Premultiplied);
            image.fill(QColor(30, 30, 32));
            QPainter painter(&image);
            // The clip covers rows 3 to 602 and the strip rows 1 to 650, so both of its ends are
            // cut.
            painter.setClipRect(QRect(0, 3, 40, 600));
            const QRect strip(3, 1, 1, 650);
            if (inBands)
                painting::fillRectInBands(painter, strip, color);
            else
                painter.fillRect(strip, color);
            return image;
        };
        EXPECT_EQ(draw(true), draw(false)) << qPrintable(color.name(QColor::HexArgb));
    }
}

// Large rounded rectangles are drawn in pieces (see controlpainting.cpp); every pixel must be the one the
// whole shape gives, on any background, at any offset and inside a clip.
TEST(Painting, rounded_fill_and_outline_are_the_pixels_of_the_whole_shape) {
    // One shape to draw. The offset moves the painter, so a rectangle on whole pixels can still
    // land between them.
    struct Case {
        QRectF rect;
        double radius;
        QColor fill;
        QColor border;
        QPointF offset;
        bool clipped;
    };
    const QColor opaque(40, 41, 44);
    const QColor translucent = QColor::fromRgbF(1, 1, 1, 0.06f);
    const QColor tinted = QColor::fromRgbF(0.2f, 0.4f, 0.9f, 0.72f);
    const std::vector<Case> cases = {
        {{0, 0, 440, 380}, 16, opaque, translucent, {0, 0}, false},
        {{0, 0, 440, 380}, 16, tinted, translucent, {7, 3}, true},
        {{2, 1, 392, 36}, 8, opaque, tinted, {0, 0}, false},
        {{0, 0, 300, 200}, 6.5, translucent, opaque, {1, 2}, true},
        {{0, 0, 33, 33}, 16, opaque, translucent, {0, 0}, false},       // corners meet: drawn whole
        {{0, 0, 200, 150}, 12, tinted, translucent, {0.5, 0}, false},   // between pixels: drawn whole
        {{0.5, 0, 200, 150}, 12, opaque, translucent, {0, 0}, false},
    };
    // Draws a case either with the helpers or as whole shapes in plain QPainter calls, which serve
    // as the reference.
    const auto draw = [](const Case &c, bool whole) {
        QImage image(460, 400, QImage::Format_ARGB32_Premultiplied);
        // A half-transparent background, so differences in alpha show up as well as differences in
        // colour.
        image.fill(QColor(200, 120, 60, 180));
        QPainter painter(&image);
        painter.translate(c.offset);
        // Set after the translation, so the clip moves with the shape: with the offset 7, 3 it
        // starts at 12, 7 in the image.
        if (c.clipped)
            painter.setClipRect(QRect(5, 4, 300, 300));
        if (whole) {
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(c.fill);
            painter.drawRoundedRect(c.rect, c.radius, c.radius);
            painter.setPen(QPen(c.border, 1));
            painter.setBrush(Qt::NoBrush);
            // A one-pixel pen is centred on its path, so the path is drawn in by half a pixel to
            // keep the line inside the rectangle. For 440 by 380 it runs from 0.5 to 439.5 across,
            // and the radius goes from 16 to 15.5.
            painter.drawRoundedRect(c.rect.adjusted(0.5, 0.5, -0.5, -0.5), c.radius - 0.5, c.radius - 0.5);
        } else {
            // Fill first, then outline, as in the reference: a translucent border blends with the
            // fill below it, so the other order gives other pixels.
            painting::fillRounded(painter, c.rect, c.radius, c.fill);
            painting::outlineRounded(painter, c.rect, c.radius, c.border);
        }
        return image;
    };
    for (const Case &c : cases)
        EXPECT_EQ(draw(c, false), draw(c, true))
            << c.rect.width() << "x" << c.rect.height() << " radius " << c.radius;
}

TEST(Appearance, a_control_repaints_in_the_new_look_without_rebuilding) {
    // The mode is shared by the process, so the test sets its own starting point and does not rely
    // on what ran before.
    Appearance::shared().setMode(AppearanceMode::light);
    TarvelButton button(QStringLiteral("Go"), QString(), QString(), TarvelButtonVariant::primary,
                        TarvelButtonSize::large);
    button.resize(80, 40);
    // Sampled near the left edge at half height, inside the fill and away from the label. grab()
    // renders the button at that moment.
    const QColor light = button.grab().toImage().pixelColor(4, 20);
    Appearance::shared().setMode(AppearanceMode::dark);
    // Same button, with no call to it since the mode changed, so the colour has to be looked up
    // while painting.
    const QColor dark = button.grab().toImage().pixelColor(4, 20);
    // Puts light back before the checks, so later tests do not start in dark.
    Appearance::shared().setMode(AppearanceMode::light);
    EXPECT_LT(light.lightness(), 100); // a near-black primary fill in light
    EXPECT_GT(dark.lightness(), 200);  // a near-white one in dark
}

} // namespace
