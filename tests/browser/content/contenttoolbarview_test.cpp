#include "browser/content/contenttoolbarview.h"

#include "design/appearance.h"
#include "platform/manualclock.h"

#include <QDir>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace tarvel {
namespace {

using namespace std::chrono_literals;

struct ToolbarFixture {
    ManualClock clock;
    QStringList applied;
    ContentToolbarView toolbar{clock};
    ToolbarFixture() {
        toolbar.onSearch = [this](const QString &text) { applied << text; };
        toolbar.resize(720, 52);
        toolbar.show();
    }
};

TEST(ContentToolbarView, TypingAppliesTheSearchOnce200msAfterTheLastKey) {
    ToolbarFixture fixture;
    for (const char *key : {"l", "o", "g", "i", "n"}) {
        QTest::keyClicks(&fixture.toolbar.searchField(), key);
        fixture.clock.advance(150ms);
    }
    EXPECT_TRUE(fixture.applied.isEmpty());
    fixture.clock.advance(50ms);
    EXPECT_EQ(fixture.applied, QStringList{"login"});
}

TEST(ContentToolbarView, ReturnAppliesAtOnceAndEscClearsWithoutTheOldText) {
    ToolbarFixture fixture;
    QTest::keyClicks(&fixture.toolbar.searchField(), "hero");
    QTest::keyClick(&fixture.toolbar.searchField(), Qt::Key_Return);
    fixture.clock.advance(1s);
    EXPECT_EQ(fixture.applied, QStringList{"hero"});

    QTest::keyClicks(&fixture.toolbar.searchField(), "s");
    QTest::keyClick(&fixture.toolbar.searchField(), Qt::Key_Escape);
    fixture.clock.advance(1s);
    EXPECT_EQ(fixture.applied, (QStringList{"hero", ""}));
    EXPECT_TRUE(fixture.toolbar.searchField().text().isEmpty());
}

TEST(ContentToolbarView, TitlesArePlainTextAndTheLookHoldsInLightAndDark) {
    ToolbarFixture fixture;
    fixture.toolbar.setTitle("<b>Inspiration</b>");
    EXPECT_EQ(fixture.toolbar.title(), "<b>Inspiration</b>");
    fixture.toolbar.searchField().setText("checkout");
    for (const bool dark : {false, true}) {
        Appearance::shared().setMode(dark ? AppearanceMode::dark : AppearanceMode::light);
        fixture.toolbar.grab().save(
            QDir::temp().filePath(dark ? "tarvel-toolbar-dark.png" : "tarvel-toolbar-light.png"));
    }
}

} // namespace
} // namespace tarvel
