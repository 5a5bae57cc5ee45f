/*
 * Checks the import card of the Library tab, whose two halves store their values in different
 * places. Resizing and the maximum width belong to the application and are read back from its
 * defaults, while optimizing and its quality belong to the open library and are read back from the
 * library's stored settings. The tests work the switches and the slider with mouse events and then
 * compare the card, the live settings and the stored copy. A card obtained from card() may be used
 * only until card() is called again, because each call tears the panel down first.
 */
#include "settingsscreenfixture.h"

#include "design/tokenslider.h"
#include "screens/settings/importsettingscard.h"
#include "screens/settings/librarysettingstab.h"
#include "screens/settings/settingspickerrow.h"
#include "screens/settings/settingsswitch.h"
#include "screens/settings/settingstogglerow.h"
#include "support/qtprinters.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QTest>

using namespace tarvel;
using namespace tarvel::test;

namespace {

struct ImportSettingsCardTest : SettingsScreenTest {
    ImportSettingsCard &card() {
        // Closing the panel first makes the next screen start from the current settings instead of
        // showing a card that is already open.
        panel->tearDown();
        openSettings(SettingsTab::library);
        return *page<LibrarySettingsTab>()->importCard();
    }
    static void flip(SettingsToggleRow &row) { QTest::mouseClick(row.switchControl(), Qt::LeftButton); }
    // Drags the slider's knob from its left end to its right end in `steps` moves.
    static void dragAcross(TokenSlider &slider, int steps) {
        // A fixed width of 200 makes x = 1 and x = 199 the two ends, whatever size the layout gave
        // the slider.
        slider.resize(200, slider.sizeHint().height());
        const int y = slider.height() / 2;
        QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(1, y));
        for (int step = 1; step <= steps; ++step) {
            // Qt describes a drag as a move with no changed button and the left one held, hence
            // NoButton followed by LeftButton. With 16 steps each move covers 198 / 16 = 12.375 px
            // and the last one lands on 199, where the release follows.
            QMouseEvent move(QEvent::MouseMove, QPointF(1 + step * 198.0 / steps, y), slider.mapToGlobal(QPointF(0, y)),
                             Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(&slider, &move);
        }
        QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(199, y));
    }
};

} // namespace

TEST_F(ImportSettingsCardTest, by_default_both_toggles_are_off_and_their_extra_rows_hidden) {
    ImportSettingsCard &import = card();
    EXPECT_FALSE(import.resizeRow()->isOn());
    EXPECT_FALSE(import.optimizeRow()->isOn());
    // isHidden() tells the row's own state; isVisible() would also depend on whether its parents
    // are shown.
    EXPECT_TRUE(import.maxWidthRow()->isHidden());
    EXPECT_TRUE(import.qualityRow()->isHidden());
}

TEST_F(ImportSettingsCardTest, resizing_is_an_application_setting_written_at_once_and_kept_for_the_next_run) {
    ImportSettingsCard &import = card();
    flip(*import.resizeRow());
    EXPECT_TRUE(appSettings->resizeOnImport.get());
    EXPECT_FALSE(import.maxWidthRow()->isHidden());
    EXPECT_EQ(import.maxWidthRow()->currentText(), QStringLiteral("1920px"));

    const struct {
        const char *option;
        MaxImportWidth width;
        const char *stored;
    } cases[] = {{"2048px", MaxImportWidth::w2048, "2048"}, {"1920px", MaxImportWidth::w1920, "1920"}};
    for (const auto &entry : cases) {
        SCOPED_TRACE(entry.option);
        for (QAction *action : import.maxWidthRow()->menu()->actions())
            if (action->text() == QString::fromUtf8(entry.option))
                action->trigger();
        EXPECT_EQ(defaults->string(QStringLiteral("app.import.maxImportWidth")), QString::fromUtf8(entry.stored));
        EXPECT_EQ(import.maxWidthRow()->currentText(), QString::fromUtf8(entry.option));
        const auto nextRun = settingsOfNextRun();
        EXPECT_TRUE(nextRun->resizeOnImport.get());
        EXPECT_EQ(nextRun->maxImportWidth.get(), entry.width);
    }
    // Set past the card, so the text after hiding and showing the row again has to come from the
    // setting.
    appSettings->maxImportWidth.set(MaxImportWidth::w2048);
    flip(*import.resizeRow());
    EXPECT_TRUE(import.maxWidthRow()->isHidden());
    flip(*import.resizeRow());
    EXPECT_EQ(import.maxWidthRow()->currentText(), QStringLiteral("2048px")) << "the width stays while hidden";
}

TEST_F(ImportSettingsCardTest, optimizing_is_the_open_librarys_setting_and_survives_reopening_it) {
    ASSERT_NO_FATAL_FAILURE(openLibrary(QStringLiteral("Refs")));
    ImportSettingsCard &import = card();
    flip(*import.optimizeRow());
    EXPECT_TRUE(storedLibrarySettings().autoOptimizeOnImport);
    EXPECT_FALSE(import.qualityRow()->isHidden());
    EXPECT_EQ(import.qualityValue()->text(), QStringLiteral("85%"));

    dragAcross(*import.qualitySlider(), 16);
    EXPECT_DOUBLE_EQ(storedLibrarySettings().optimizationQuality, 1.0);
    EXPECT_EQ(import.qualityValue()->text(), QStringLiteral("100%"));

    flip(*import.optimizeRow());
    EXPECT_TRUE(import.qualityRow()->isHidden());
    flip(*import.optimizeRow());
    EXPECT_EQ(import.qualityValue()->text(), QStringLiteral("100%")) << "the quality comes back as it was";

    closeLibrary();
    // The old card went with its screen; the values checked below come from the library as it was
    // opened again.
    open(library);
    ImportSettingsCard &reopened = card();
    EXPECT_TRUE(reopened.optimizeRow()->isOn());
    EXPECT_DOUBLE_EQ(reopened.qualitySlider()->value(), 1.0);
}

TEST_F(ImportSettingsCardTest, a_drag_saves_every_position_it_passes) {
    ASSERT_NO_FATAL_FAILURE(openLibrary(QStringLiteral("Refs")));
    ImportSettingsCard &import = card();
    flip(*import.optimizeRow());
    QList<double> saved;
    QObject listening; // goes before `saved`
    manager->librarySettings.observe(&listening, [&saved](const LibrarySettings &settings) {
        // Keeps changes only, since several moves fall on the same position. The expected list
        // starts at 0.6 and not at the default 0.85, so observing alone must not report the
        // current value.
        if (saved.isEmpty() || saved.last() != settings.optimizationQuality)
            saved.append(settings.optimizationQuality);
    });
    // From 0.6 to 1.0 in steps of 0.05 there are 9 positions, and 40 moves of about 5 px are fine
    // enough to touch each. The doubles are compared exactly, so a rounding residue would fail.
    dragAcross(*import.qualitySlider(), 40);
    EXPECT_EQ(saved, (QList<double>{0.6, 0.65, 0.7, 0.75, 0.8, 0.85, 0.9, 0.95, 1.0}));
}

TEST_F(ImportSettingsCardTest, without_a_library_optimizing_changes_only_the_window) {
    ImportSettingsCard &import = card();
    flip(*import.optimizeRow());
    EXPECT_TRUE(import.optimizeRow()->isOn());
    EXPECT_FALSE(import.qualityRow()->isHidden());
    // With no library to save to, the card shows the change but the manager's settings keep their
    // value.
    EXPECT_FALSE(manager->librarySettings.get().autoOptimizeOnImport);
    EXPECT_FALSE(card().optimizeRow()->isOn()) << "the next screen starts from the manager's settings";
}

TEST(ImportSettingsCard, the_quality_shows_as_a_truncated_percentage) {
    // 0.857 loses its fraction and shows 85%. A finite 0.5 shows as it is although the slider
    // starts at 0.6, while NaN and -1e300 give 60% and infinity gives 100%.
    const struct {
        double quality;
        const char *text;
    } cases[] = {{0.6, "60%"},  {0.65, "65%"}, {0.7, "70%"},  {0.75, "75%"}, {0.8, "80%"},
                 {0.85, "85%"}, {0.9, "90%"},  {0.95, "95%"}, {1.0, "100%"}, {0.5, "50%"},
                 {0.857, "85%"}, {std::numeric_limits<double>::infinity(), "100%"},
                 {std::numeric_limits<double>::quiet_NaN(), "60%"}, {-1e300, "60%"}};
    for (const auto &entry : cases)
        EXPECT_EQ(ImportSettingsCard::qualityText(entry.quality), QString::fromUtf8(entry.text)) << entry.quality;
}
