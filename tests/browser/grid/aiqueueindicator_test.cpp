// The progress pill: texts, buttons, fades, and the grid's answers to its buttons.
#include "gridfixture.h"

#include "library/librarynotification.h"
#include "support/manualanimationclock.h"
#include "support/visionqueuetestseam.h"

#include <QTest>

namespace tarvel::test {
namespace {

// Drives the progress pill first by itself, then through a grid. The tests without a fixture call
// its show, pause and click methods directly and read back its text, size and mode. The
// GridQueueTest cases instead change the manager's import values and vision queue, post a
// LibraryNotification, and check what the grid then made the pill show. The values have to be set
// before the post, because the pill is read straight after it.
TEST(AIQueueIndicatorTest, progress_text_pads_the_count_to_the_width_of_the_total) {
    EXPECT_EQ(AIQueueIndicator::progressText(3, 12), QStringLiteral(" 3 / 12"));
    EXPECT_EQ(AIQueueIndicator::progressText(5, 120), QStringLiteral("  5 / 120"));
    EXPECT_EQ(AIQueueIndicator::progressText(1000, 12), QStringLiteral("1000 / 12"));
}

TEST(AIQueueIndicatorTest, importing_shows_no_buttons_and_processing_shows_both) {
    QWidget parent;
    AIQueueIndicator indicator(&parent);
    parent.show();
    indicator.showImporting(1, 1);
    EXPECT_EQ(indicator.statusText(), QStringLiteral("Adding 1 / 1"));
    EXPECT_FALSE(indicator.areButtonsShown());
    EXPECT_TRUE(indicator.isShownOrShowing());
    // Kept to compare with the processing width: the longer text and the two buttons have to widen
    // the pill.
    const int importingWidth = indicator.width();
    indicator.showProcessing(5, 120);
    EXPECT_EQ(indicator.statusText(), QStringLiteral("Processing   5 / 120"));
    EXPECT_TRUE(indicator.areButtonsShown());
    // The parent has no layout, so the pill has to resize itself when its contents change.
    EXPECT_EQ(indicator.size(), indicator.preferredSize());
    EXPECT_GT(indicator.width(), importingWidth);
    EXPECT_EQ(indicator.height(), 80);
}

TEST(AIQueueIndicatorTest, nothing_to_show_fades_out_and_a_show_during_the_fade_keeps_it_shown) {
    // Declared before the pill, so the clock outlives it. The test moves time itself: finishFade
    // advances by the whole fadeMs.
    ManualAnimationClock animations;
    const auto finishFade = [&animations] { animations.advance(std::chrono::milliseconds(AIQueueIndicator::fadeMs)); };
    QWidget parent;
    AIQueueIndicator indicator(&parent);
    parent.show();
    indicator.showProcessing(0, 0);
    EXPECT_FALSE(indicator.isVisible()); // hidden stays hidden
    indicator.showProcessing(1, 4);
    finishFade();
    indicator.showProcessing(0, 0);
    // Mode and isShownOrShowing change as soon as the fade-out starts, before any time has passed.
    EXPECT_EQ(indicator.mode(), AIQueueIndicator::Mode::hidden);
    EXPECT_FALSE(indicator.isShownOrShowing());
    // This show has to call off the hide at the end of the running fade, or finishFade would leave
    // the pill invisible.
    indicator.showProcessing(2, 4); // during the fade-out
    finishFade();
    EXPECT_TRUE(indicator.isVisible());
    EXPECT_EQ(indicator.mode(), AIQueueIndicator::Mode::processing);
    indicator.hide();
    finishFade();
    EXPECT_FALSE(indicator.isVisible());
}

TEST(AIQueueIndicatorTest, pausing_while_importing_keeps_the_adding_text) {
    QWidget parent;
    AIQueueIndicator indicator(&parent);
    indicator.showImporting(2, 9);
    indicator.setPaused(true);
    EXPECT_EQ(indicator.statusText(), QStringLiteral("Adding 2 / 9"));
    EXPECT_FALSE(indicator.areButtonsShown());
}

TEST(AIQueueIndicatorTest, clicks_without_a_delegate_change_nothing) {
    QWidget parent;
    AIQueueIndicator indicator(&parent);
    indicator.showProcessing(1, 3);
    // The pill does not flip its own paused state on a click; without a delegate nobody answers.
    indicator.pauseButtonClicked();
    indicator.cancelButtonClicked();
    EXPECT_FALSE(indicator.isPaused());
}

// Adds nothing to GridTest; it gives these tests a suite name of their own.
class GridQueueTest : public GridTest {};

TEST_F(GridQueueTest, the_grid_shows_import_then_analysis_progress_and_answers_the_buttons) {
    const std::unique_ptr<AssetGridView> grid = makeGrid();
    AIQueueIndicator &indicator = grid->queueIndicator();
    manager->isImporting.set(true);
    manager->importCurrent.set(1);
    manager->importTotal.set(3);
    // The run is 4 of 10 while an import is also under way. The import wins: the text below is
    // "Adding 1 / 3".
    VisionQueueTestSeam::setRun(manager->visionQueue(), 10, 4);
    notifications.post(LibraryNotification::importProgressChanged);
    EXPECT_EQ(indicator.statusText(), QStringLiteral("Adding 1 / 3"));
    EXPECT_EQ(indicator.geometry().top(), 16);
    // Off by one is allowed, since halving an odd width rounds.
    EXPECT_NEAR(indicator.geometry().center().x(), grid->width() / 2, 1);
    // The import counts stay at 1 and 3, so it is this flag alone that switches the text to the
    // analysis run.
    manager->isImporting.set(false);
    notifications.post(LibraryNotification::importProgressChanged);
    EXPECT_EQ(indicator.statusText(), QStringLiteral("Processing  4 / 10"));

    indicator.pauseButtonClicked();
    EXPECT_TRUE(manager->visionQueue().isProcessingPaused().get());
    EXPECT_EQ(indicator.pauseButtonSymbol(), QStringLiteral("play.fill"));
    EXPECT_EQ(indicator.pauseButtonToolTip(), QStringLiteral("Resume processing"));
    EXPECT_TRUE(indicator.statusText().startsWith(QStringLiteral("Paused ")));
    indicator.pauseButtonClicked();
    EXPECT_FALSE(manager->visionQueue().isProcessingPaused().get());
    EXPECT_EQ(indicator.pauseButtonToolTip(), QStringLiteral("Pause processing"));
    EXPECT_TRUE(indicator.statusText().startsWith(QStringLiteral("Processing ")));

    // Cancelling sets the queue's total to 0, and with no import running there is nothing left to
    // show.
    indicator.cancelButtonClicked();
    EXPECT_EQ(manager->visionQueue().queueTotalAtStart().get(), 0);
    EXPECT_FALSE(indicator.isShownOrShowing());
}

// The pill appears where it stays: centred over the grid from its first show, before the first analysis
// ends, whether the grid was shown when the run began or only later, so that a click on its Stop where it
// was first shown stops the run. The first count used to move it.
TEST_F(GridQueueTest, the_pill_appears_where_it_stays_and_its_stop_works_where_first_shown) {
    // Both passes use the same manager. The Stop click ending the first pass resets the total to
    // 0, so the second begins without a run.
    for (const bool shownLater : {false, true}) {
        SCOPED_TRACE(shownLater ? "grid shown after the run began" : "grid shown");
        const std::unique_ptr<AssetGridView> grid = makeGrid();
        AIQueueIndicator &indicator = grid->queueIndicator();
        if (shownLater)
            grid->hide();
        VisionQueueTestSeam::setRun(manager->visionQueue(), 63, 0);
        notifications.post(LibraryNotification::assetProcessingStateChanged);
        if (shownLater) {
            grid->show();
            QCoreApplication::processEvents();
        }
        ASSERT_TRUE(indicator.isShownOrShowing());
        const QRect firstShown = indicator.geometry();
        EXPECT_NEAR(firstShown.center().x(), grid->width() / 2, 1) << "first shown off centre";
        QWidget *stop = nullptr;
        for (QWidget *child : indicator.findChildren<QWidget *>())
            if (child->toolTip() == QStringLiteral("Cancel all"))
                stop = child;
        ASSERT_NE(stop, nullptr);
        // Taken before the first count arrives, so the later click aims at where Stop was first
        // shown, not at where it is by then.
        const QPoint stopCentre = stop->mapTo(grid.get(), stop->rect().center());

        VisionQueueTestSeam::setRun(manager->visionQueue(), 63, 1);
        notifications.post(LibraryNotification::assetProcessingStateChanged);
        EXPECT_EQ(indicator.geometry(), firstShown) << "the first count moved it";

        // Looks up whatever widget lies at that point now, as a real click would, instead of
        // clicking the remembered button.
        QWidget *hit = grid->childAt(stopCentre);
        ASSERT_NE(hit, nullptr);
        QTest::mouseClick(hit, Qt::LeftButton, {}, hit->mapFrom(grid.get(), stopCentre));
        EXPECT_EQ(manager->visionQueue().queueTotalAtStart().get(), 0)
            << "the click where Stop was shown missed";
    }
}

} // namespace
} // namespace tarvel::test
