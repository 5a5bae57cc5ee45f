// The colour swatch section: hidden until someone fills it; a swatch click copies its colour and dims it.
#include "browser/inspector/inspectorcolorssection.h"
#include "inspectorsectionfixture.h"
#include "support/manualanimationclock.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>

namespace tarvel::test {
namespace {

class ColorsSectionTest : public InspectorSectionTest {};

double opacityOf(const QWidget &widget) {
    const auto *effect = qobject_cast<const QGraphicsOpacityEffect *>(widget.graphicsEffect());
    return effect ? effect->opacity() : 1.0;
}

TEST_F(ColorsSectionTest, starts_hidden_and_empty) {
    InspectorColorsSection section(desktop);
    EXPECT_TRUE(section.isHidden());
    EXPECT_TRUE(section.colorPalette().isEmpty());
    EXPECT_EQ(section.colorsStack().count(), 0);
}

TEST_F(ColorsSectionTest, a_swatch_click_copies_its_colour_text_and_dims_it_for_a_moment) {
    // The dimmed moment is short: on a busy machine real time could pass it between two looks.
    ManualAnimationClock animations;
    InspectorColorsSection section(desktop);
    auto *swatch = new QWidget;
    swatch->setObjectName(QStringLiteral("#1A2B3C"));
    swatch->setFixedSize(InspectorColorsSection::swatchSize, InspectorColorsSection::swatchSize);
    section.colorsStack().addWidget(swatch);
    auto *unnamed = new QWidget;
    section.colorsStack().addWidget(unnamed);
    section.show();

    section.swatchClicked(unnamed);
    section.swatchClicked(nullptr);
    EXPECT_TRUE(desktop.copiedTexts.isEmpty());
    EXPECT_EQ(opacityOf(*unnamed), 1.0);

    section.swatchClicked(swatch);
    EXPECT_EQ(desktop.copiedTexts, QStringList{"#1A2B3C"});
    const std::chrono::milliseconds step(InspectorColorsSection::feedbackStepMs);
    animations.advance(step);
    EXPECT_DOUBLE_EQ(opacityOf(*swatch), 0.5);
    animations.advance(step + std::chrono::milliseconds(1));
    EXPECT_DOUBLE_EQ(opacityOf(*swatch), 1.0);
}

} // namespace
} // namespace tarvel::test
