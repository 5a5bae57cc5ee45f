/*
 * Drives a real toolbar through simulated keys, mouse presses and slider moves, and checks what
 * reaches a recording delegate and the stored defaults. The fixture installs the items into a
 * shown QToolBar before each test, so the search field, slider and buttons already exist when a
 * test body starts. Time comes from a manual clock, so the search delay passes only when a test
 * advances it.
 */
#include "browser/content/maintoolbar.h"

#include "browser/content/maintoolbardelegate.h"
#include "design/appiconbutton.h"
#include "platform/manualclock.h"
#include "platform/userdefaults.h"

#include <QLineEdit>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

#include <gtest/gtest.h>

namespace tarvel::test {
namespace {

using namespace std::chrono_literals;

// Keeps the arguments of the calls in arrival order, so a test can check how often something was
// reported as well as what. The button pointers are only compared, not owned.
class RecordingToolbarDelegate final : public MainToolbarDelegate {
public:
    void searchTextChanged(const QString &text) override { searches.append(text); }
    void thumbnailSizeChanged(double size) override { sizes.append(size); }
    void filterClicked(QWidget *button) override { filterButtons.append(button); }
    void importClicked() override { ++imports; }

    QStringList searches;
    QList<double> sizes;
    QList<QWidget *> filterButtons;
    int imports = 0;
};

class MainToolbarTest : public ::testing::Test {
protected:
    void SetUp() override {
        items.setDelegate(&delegate);
        items.install(toolbar);
        toolbar.resize(700, 40);
        toolbar.show();
    }

    // Declaration order matters from here on: the defaults take their path from the temporary
    // directory, and the toolbar items are built from the clock and the defaults, so each must be
    // constructed before its user.
    QTemporaryDir root;
    ManualClock clock;
    UserDefaults defaults{root.filePath("defaults.ini")};
    MainToolbar items{clock, defaults};
    RecordingToolbarDelegate delegate;
    QToolBar toolbar;
};

TEST_F(MainToolbarTest, offers_its_four_items_in_order_and_nothing_else) {
    EXPECT_EQ(MainToolbar::defaultItemIdentifiers(),
              (QStringList{"toolbar.search", "toolbar.flexibleSpace", "toolbar.thumbnailSlider", "toolbar.actionButtons"}));
    EXPECT_EQ(MainToolbar::allowedItemIdentifiers(), MainToolbar::defaultItemIdentifiers());
    EXPECT_EQ(items.makeItem("toolbar.unknown"), nullptr);
    EXPECT_EQ(items.searchField()->placeholderText(), "Search");
    EXPECT_EQ(items.searchField()->toolTip(), "Search assets");
    EXPECT_EQ(items.searchField()->width(), MainToolbar::searchFieldWidth);
}

TEST_F(MainToolbarTest, typing_reports_only_the_final_text_once_after_a_pause) {
    QTest::keyClicks(items.searchField(), "c");
    clock.advance(100ms);
    QTest::keyClicks(items.searchField(), "a");
    clock.advance(100ms);
    QTest::keyClicks(items.searchField(), "t");
    // Each key restarts the wait. The keys fall at 0, 100 and 200 ms, so nothing is due at 399 ms
    // and "cat" arrives at 400 ms. A wait counted from the first key would already have reported
    // "ca" at 200 ms.
    clock.advance(199ms);
    EXPECT_TRUE(delegate.searches.isEmpty());
    clock.advance(1ms);
    EXPECT_EQ(delegate.searches, QStringList{"cat"});
    clock.advance(1s);
    EXPECT_EQ(delegate.searches.size(), 1);
}

TEST_F(MainToolbarTest, return_reports_at_once_and_cancels_the_pending_report) {
    QTest::keyClicks(items.searchField(), "dog");
    QTest::keyClick(items.searchField(), Qt::Key_Return);
    EXPECT_EQ(delegate.searches, QStringList{"dog"});
    // Runs well past the 200 ms pause; a report still pending from the typing would add a second
    // "dog".
    clock.advance(1s);
    EXPECT_EQ(delegate.searches, QStringList{"dog"});
}

TEST_F(MainToolbarTest, the_slider_starts_from_the_stored_size_within_its_range) {
    struct Case {
        std::optional<double> stored;
        int expected;
    };
    // With nothing stored, or a stored 0, the slider starts at 150; other values are clamped to 80
    // through 300, so 50 gives 80 and 500 gives 300.
    for (const Case &c : {Case{{}, 150}, Case{0, 150}, Case{50, 80}, Case{500, 300}, Case{220, 220}}) {
        if (c.stored)
            defaults.set("thumbnailSize", *c.stored);
        // The fixture's slider was already built in SetUp, so each case needs new items to read
        // the stored value.
        MainToolbar fresh(clock, defaults);
        std::unique_ptr<QWidget> item(fresh.makeItem(MainToolbar::thumbnailSliderIdentifier));
        EXPECT_EQ(fresh.slider()->value(), c.expected);
        // Clears the value so that no case inherits the size stored by the one before.
        defaults.remove("thumbnailSize");
    }
}

TEST_F(MainToolbarTest, moving_the_slider_stores_the_size_then_reports_it) {
    items.slider()->setValue(240);
    EXPECT_EQ(defaults.number("thumbnailSize"), 240);
    EXPECT_EQ(delegate.sizes, QList<double>{240});
}

TEST_F(MainToolbarTest, the_round_buttons_report_filter_with_its_button_and_import) {
    QTest::mousePress(items.filterButton(), Qt::LeftButton);
    QTest::mouseRelease(items.filterButton(), Qt::LeftButton);
    EXPECT_EQ(delegate.filterButtons, QList<QWidget *>{items.filterButton()});
    // Relies on the import button being the last icon button found under the toolbar; the
    // assertion below stops the test if that is the filter button instead.
    auto *import = toolbar.findChildren<AppIconButton *>().last();
    ASSERT_NE(import, items.filterButton());
    QTest::mousePress(import, Qt::LeftButton);
    QTest::mouseRelease(import, Qt::LeftButton);
    EXPECT_EQ(delegate.imports, 1);
}

TEST_F(MainToolbarTest, without_a_delegate_nothing_is_reported) {
    items.setDelegate(nullptr);
    QTest::keyClicks(items.searchField(), "x");
    QTest::keyClick(items.searchField(), Qt::Key_Return);
    clock.advance(1s);
    items.slider()->setValue(100);
    QTest::mouseClick(items.filterButton(), Qt::LeftButton); // released: a held button would outlive the test
    EXPECT_TRUE(delegate.searches.isEmpty());
    EXPECT_TRUE(delegate.sizes.isEmpty());
    EXPECT_TRUE(delegate.filterButtons.isEmpty());
    EXPECT_EQ(defaults.number("thumbnailSize"), 100); // the size is still kept
}

} // namespace
} // namespace tarvel::test
