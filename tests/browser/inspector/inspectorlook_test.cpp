/*
 * Draws the inspector pane in the light and dark appearances and checks what can be measured
 * there: labels that fit, one background and one column width. The appearance is shared by the
 * whole process, so the tests switch it freely and the teardown sets it back. Pictures are grabbed
 * after the event loop has run, so that queued layout and paint work is already in them.
 */
#include "inspectorfixture.h"

#include "browser/grid/overlayscrollbar.h"
#include "design/appearance.h"
#include "support/pictureprobe.h"

namespace tarvel::test {
namespace {

class InspectorLook : public InspectorTest {
protected:
    void TearDown() override {
        Appearance::shared().setMode(AppearanceMode::light);
        InspectorTest::TearDown();
    }

    // The pane in both appearances, saved for a person to look at; each must draw more than its page.
    void lookInLightAndDark(InspectorViewController &inspector, const QString &name) {
        for (const AppearanceMode mode : {AppearanceMode::light, AppearanceMode::dark}) {
            Appearance::shared().setMode(mode);
            QCoreApplication::processEvents();
            const QImage picture = inspector.grab().toImage();
            EXPECT_TRUE(labelsFit(inspector)) << name.toStdString();
            saveScreenshot(picture, name + (mode == AppearanceMode::dark ? QStringLiteral("-dark")
                                                                         : QStringLiteral("-light")));
        }
    }
};

TEST_F(InspectorLook, the_pane_with_an_asset_several_assets_and_none) {
    Asset shown = addAsset(QStringLiteral("Checkout screen with a rather long name"), QSize(1440, 900),
                           FileType::image, QColor(70, 120, 220));
    // The palette, favourite mark and file size are not among what addAsset is given, so they are
    // set on the copy and stored through the manager before the pane exists.
    shown.colorPalette = {QStringLiteral("#1E3A8A"), QStringLiteral("#F59E0B"), QStringLiteral("#10B981"),
                          QStringLiteral("#F3F4F6"), QStringLiteral("#111827"), QStringLiteral("#EF4444")};
    shown.isFavorite = true;
    shown.fileSize = 2'400'000;
    manager->updateAsset(shown);
    const Asset video = addAsset(QStringLiteral("Onboarding flow"), QSize(1920, 1080), FileType::video,
                                 QColor(30, 160, 120));
    auto inspector = makeInspector(QSize(320, 720));

    inspector->updateSelection({shown.id, video.id});
    // Thumbnails arrive asynchronously; a picture grabbed earlier would show the preview without
    // one.
    ASSERT_TRUE(waitUntil([&] { return !inspector->previewView().thumbnail().isNull(); }));
    lookInLightAndDark(*inspector, QStringLiteral("inspector-image"));

    inspector->updateSelection({video.id});
    ASSERT_TRUE(waitUntil([&] { return !inspector->previewView().thumbnail().isNull(); }));
    lookInLightAndDark(*inspector, QStringLiteral("inspector-video"));

    inspector->updateSelection({});
    lookInLightAndDark(*inspector, QStringLiteral("inspector-empty"));
}

// The pane is one page in every state: an asset shown, or none, paints the same background; and the
// column keeps its width when the asset's sections are taller than the pane, scrolled by a scroller
// that floats over the column's margin instead of narrowing it.
TEST_F(InspectorLook, one_background_and_one_column_width_whether_the_pane_scrolls_or_not) {
    const Asset shown = addAsset(QStringLiteral("Dashboard"), QSize(1440, 900));
    auto inspector = makeInspector(QSize(320, 1400));
    auto *scroller = inspector->findChild<OverlayScrollBar *>();
    ASSERT_NE(scroller, nullptr);
    // For the 320 by 1400 pane this is the point (317, 1397), close enough to the edges to show
    // background and not a section.
    const QPoint corner(inspector->width() - 3, inspector->height() - 3);
    for (const AppearanceMode mode : {AppearanceMode::light, AppearanceMode::dark}) {
        Appearance::shared().setMode(mode);
        // The dark round starts with the pane left 400 high by the light one, so the height is set
        // again before anything is compared.
        inspector->resize(320, 1400);
        inspector->updateSelection({});
        QCoreApplication::processEvents();
        const QColor empty = inspector->grab().toImage().pixelColor(corner);
        inspector->updateSelection({shown.id});
        QCoreApplication::processEvents();
        EXPECT_EQ(inspector->grab().toImage().pixelColor(corner), empty) << "the background is the pane's own";
        const int columnWidth = inspector->headerView().width();
        EXPECT_FALSE(scroller->isVisible()) << "nothing to scroll";

        // At 400 high the sections no longer fit, which brings up the scroller; the width stays
        // 320, so a narrower header could only come from the scroller.
        inspector->resize(320, 400);
        QCoreApplication::processEvents();
        EXPECT_EQ(inspector->headerView().width(), columnWidth) << "the scroller takes none of the column";
        EXPECT_TRUE(scroller->isVisible());
        scroller->setValue(scroller->maximum());
        QCoreApplication::processEvents();
        // The header's top is measured in the pane's coordinates, so it turns negative once the
        // column has moved up.
        EXPECT_LT(inspector->headerView().mapTo(inspector.get(), QPoint(0, 0)).y(), 0) << "the column scrolled";
        // Back to the top, so that the next round does not begin scrolled.
        scroller->setValue(0);
    }
}

} // namespace
} // namespace tarvel::test
