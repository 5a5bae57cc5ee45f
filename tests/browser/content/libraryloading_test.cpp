// While a library's assets are being read the window says that it loads, never that the library is empty.

#include "browserwindowfixture.h"

#include "browser/content/contentreloadpipeline.h"
#include "browser/content/contentviewcontroller.h"
#include "design/appearance.h"
#include "design/tokencolors.h"
#include "library/searchindex.h"
#include "support/pictureprobe.h"

#include <QPainter>

namespace tarvel::test {
namespace {

const QString loadingTitle = QStringLiteral("Loading…");
const QString emptyLibraryTitle = QStringLiteral("Your library is empty");

class LibraryLoading : public BrowserWindowTest {
protected:
    // The grid's message: its empty state's title, or "(none)" while it shows assets or nothing.
    QString message() const {
        return grid().isShowingEmptyState() ? grid().emptyStateTitle() : QStringLiteral("(none)");
    }

    // Starts opening `next` and runs the event loop until the grid says that it loads.
    QCoro::Task<VoidResult> startOpening(const Library &next) {
        QCoro::Task<VoidResult> opening = manager->openLibrary(next);
        EXPECT_TRUE(waitUntil([this] { return message() == loadingTitle; })) << message().toStdString();
        return opening;
    }

    // The grid's message on each turn while `opening` reads the library, then the one it settles on.
    QStringList messagesUntilLoaded(QCoro::Task<VoidResult> opening) {
        QStringList whileLoading;
        EXPECT_TRUE(waitUntil([&] {
            clock.advance(ContentReloadPipeline::quietPeriod);
            if (!manager->isLoaded.get())
                whileLoading << message();
            return opening.isReady() && !manager->isOpeningLibrary.get() && !content().reloadPipeline().isBusy();
        }));
        return whileLoading;
    }
};

TEST_F(LibraryLoading, the_grid_says_it_loads_until_the_assets_arrive_and_an_empty_library_says_so_after) {
    const Asset shot = addAsset(QStringLiteral("Shot"), QSize(240, 160));
    ASSERT_NO_FATAL_FAILURE(showWindow());
    const Library references = library;
    const Library empty = createLibrary(QStringLiteral("Empty"));

    struct Case {
        Library library;
        QString shownOnceLoaded;
        qsizetype assetsShown;
    };
    for (const Case &c : {Case{empty, emptyLibraryTitle, 0}, Case{references, QStringLiteral("(none)"), 1}}) {
        SCOPED_TRACE(c.library.name.toStdString());
        QCoro::Task<VoidResult> opening = startOpening(c.library);
        EXPECT_FALSE(grid().isEmptyStateActionShown());
        const QStringList whileLoading = messagesUntilLoaded(std::move(opening));
        EXPECT_FALSE(whileLoading.contains(emptyLibraryTitle)) << whileLoading.join(", ").toStdString();
        ASSERT_NO_FATAL_FAILURE(reload());
        EXPECT_EQ(message(), c.shownOnceLoaded);
        EXPECT_EQ(content().filteredAssetIDs().size(), c.assetsShown);
    }
}

TEST_F(LibraryLoading, an_opened_library_reaches_the_grid_without_waiting_out_the_quiet_period) {
    const Asset shot = addAsset(QStringLiteral("Shot"), QSize(240, 160));
    ASSERT_NO_FATAL_FAILURE(showWindow());
    const Library references = library;
    QCoro::Task<VoidResult> emptying = startOpening(createLibrary(QStringLiteral("Empty")));
    ASSERT_NO_FATAL_FAILURE(messagesUntilLoaded(std::move(emptying)));

    // The clock stands still: a pass that waited for the quiet period would never start.
    const quint64 indexBuildsBefore = manager->searchIndexBuildCount();
    QCoro::Task<VoidResult> opening = startOpening(references);
    EXPECT_TRUE(waitUntil([&] { return opening.isReady() && content().filteredAssetIDs() == QList<Uuid>{shot.id}; }));
    EXPECT_EQ(message(), QStringLiteral("(none)"));
    // Shown, the library is indexed for the first search, which then finds its index made.
    EXPECT_EQ(manager->searchIndexBuildCount(), indexBuildsBefore + 1);
    EXPECT_EQ(manager->searchIndex().result()->size(), 1);
    EXPECT_EQ(manager->searchIndexBuildCount(), indexBuildsBefore + 1);
}

TEST_F(LibraryLoading, the_loading_state_is_drawn_with_the_tokens_in_light_and_dark) {
    ASSERT_NO_FATAL_FAILURE(showWindow());
    QCoro::Task<VoidResult> opening = startOpening(createLibrary(QStringLiteral("Large")));
    ASSERT_EQ(message(), loadingTitle);

    // Drawn at once, while the open waits for its next turn.
    Appearance::shared().setStylesApplication(true);
    for (const bool dark : {false, true}) {
        Appearance::shared().setMode(dark ? AppearanceMode::dark : AppearanceMode::light);
        QImage picture(grid().size(), QImage::Format_ARGB32);
        picture.fill(colors::pageBackground().resolve());
        QPainter painter(&picture);
        grid().render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
        painter.end();
        EXPECT_TRUE(labelsFit(grid())) << (dark ? "in dark" : "in light");
        saveScreenshot(picture, dark ? QStringLiteral("loading-dark") : QStringLiteral("loading-light"));
    }
    Appearance::shared().setMode(AppearanceMode::system);
    Appearance::shared().setStylesApplication(false);
    messagesUntilLoaded(std::move(opening));
}

} // namespace
} // namespace tarvel::test
