// Leaving the preview or the graph on the assembled window, by the keys a user presses: the view that
// comes back fades in over 0.2 s while the one that leaves fades out, both seen on the frames between,
// and the grid that gets the keys back shows its focus ring when a key brought it there.

#include "browserwindowfixture.h"

#include "browser/content/contentcrossfade.h"
#include "browser/content/contenttoolbarview.h"
#include "browser/content/contentviewcontroller.h"
#include "browser/content/similaritygraphmode.h"
#include "browser/grid/assetgridcontentview.h"
#include "browser/grid/assetgridview.h"
#include "browser/grid/assetthumbnailview.h"
#include "browser/preview/graphpreviewview.h"
#include "browser/preview/previewcontentview.h"
#include "browser/preview/previewimageloader.h"
#include "design/appiconbutton.h"
#include "design/widgetopacity.h"
#include "shell/mainwindow.h"
#include "support/keyboardwalk.h"
#include "support/pictureprobe.h"

#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <algorithm>

namespace tarvel::test {
namespace {

using namespace std::chrono_literals;

class ModeFadeTest;

// A way into a mode and back out of it with Esc, and the view Esc brings back.
struct Leaving {
    const char *name;
    // Opens the mode to leave, from the grid with its first cell selected and the keys.
    void (ModeFadeTest::*open)();
    ContentMode revealed;
};

void PrintTo(const Leaving &leaving, std::ostream *out) { *out << leaving.name; }

class ModeFadeTest : public BrowserWindowTest, public testing::WithParamInterface<Leaving> {
public:
    void openPreview() {
        press(QKeySequence(Qt::Key_Return));
        ASSERT_TRUE(content().isPreviewMode());
        settleFade();
        ASSERT_NO_FATAL_FAILURE(waitForWholePicture());
    }

    // The preview's picture at its best: one that arrives during a fade changes the view it leaves, and
    // those points then go from one picture to another rather than between the two views.
    void waitForWholePicture() {
        const PreviewContentView &preview = *content().previewContentView();
        ASSERT_TRUE(waitUntil([&preview] {
            return preview.currentPicture().quality == PreviewPicture::Quality::full &&
                   !preview.imageLoader().isDecoding();
        })) << "the preview's picture did not come";
    }

    void openGraph() {
        ASSERT_NO_FATAL_FAILURE(chooseFromMenuOpenedBy(Qt::Key_Menu, QStringLiteral("Explore similar")));
        ASSERT_TRUE(content().isGraphPreviewMode());
        SimilarityGraphMode &graph = content().similarityGraph();
        ASSERT_TRUE(waitUntil([&graph] { return graph.graphConnections().size() == 3; }));
        clock.advance(2s); // the fade and the nodes' flight
        ASSERT_EQ(QApplication::focusWidget(), graph.graphPreviewView());
    }

    void openPreviewOverTheGraph() {
        ASSERT_NO_FATAL_FAILURE(openGraph());
        ASSERT_NO_FATAL_FAILURE(chooseFromMenuOpenedBy(Qt::Key_Menu, QStringLiteral("Open Preview")));
        ASSERT_TRUE(content().isPreviewMode());
        settleFade();
        ASSERT_NO_FATAL_FAILURE(waitForWholePicture());
    }

protected:
    void SetUp() override {
        BrowserWindowTest::SetUp();
        for (const QColor color : {QColor(220, 40, 40), QColor(40, 180, 60), QColor(40, 80, 220), QColor(230, 200, 30)})
            addAsset(color.name(), QSize(320, 200), FileType::image, color);
    }

    // The window with the grid's first cell clicked: it is selected, and the grid has the keys.
    void showGrid() {
        ASSERT_NO_FATAL_FAILURE(showWindow());
        content().similarityGraph().setServices({{}, [] { return true; }});
        AssetThumbnailView *first = nullptr;
        for (AssetThumbnailView *cell : grid().visibleViews())
            if (!first || cell->pos().y() < first->pos().y() ||
                (cell->pos().y() == first->pos().y() && cell->pos().x() < first->pos().x()))
                first = cell;
        ASSERT_NE(first, nullptr);
        click(*first);
        ASSERT_EQ(QApplication::focusWidget(), &grid().contentView());
    }

    void settleFade() { clock.advance(ContentCrossFade::duration + 100ms); }

    // The grid's cells with their pictures: a cell whose picture arrives during a fade changes the view it
    // belongs to, and its points then go from the placeholder to the picture rather than between the views.
    void waitForGridPictures() {
        ASSERT_TRUE(waitUntil([this] {
            const QHash<Uuid, AssetThumbnailView *> cells = grid().visibleViews();
            return !cells.isEmpty() && std::none_of(cells.cbegin(), cells.cend(), [](const AssetThumbnailView *cell) {
                return cell->isLoading() || cell->isShowingPlaceholder();
            });
        })) << "the grid's pictures did not come";
    }

    // Presses `key` where the focus is; the menu it opens is walked down with the arrow keys to `item`,
    // which Return chooses.
    void chooseFromMenuOpenedBy(Qt::Key key, const QString &item) {
        bool chosen = false;
        QTimer watch;
        watch.setInterval(5);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!menu)
                return;
            watch.stop();
            for (int step = 0; step < menu->actions().size() + 1; ++step) {
                if (menu->activeAction() && menu->activeAction()->text() == item) {
                    QTest::keyClick(menu, Qt::Key_Return);
                    chosen = true;
                    return;
                }
                QTest::keyClick(menu, Qt::Key_Down);
            }
            QTest::keyClick(menu, Qt::Key_Escape);
        });
        watch.start();
        press(QKeySequence(key));
        ASSERT_TRUE(waitUntil([&chosen] { return chosen; })) << "no menu with " << item.toStdString();
        QCoreApplication::processEvents();
        // A desktop leaves the window active under its menus, with the focus where the menu left it (none,
        // when it opened the preview). The offscreen platform gives the activation back only when asked,
        // and then puts the focus on the first control of a window that had none.
        const bool hadFocus = window->focusWidget() != nullptr;
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        if (!hadFocus && QApplication::focusWidget())
            QApplication::focusWidget()->clearFocus();
    }

    // The content area below the toolbar, as the window shows it now.
    QImage contentArea() const {
        return window->grab(QRect(grid().mapTo(window.get(), QPoint()), grid().size())).toImage();
    }
};

// Of the points where the frame before Esc and the frame after the fade differ clearly, the share where
// the frame half way lies between the two, clear of both: both views are seen at once.
double shareInBetween(const QImage &before, const QImage &middle, const QImage &after, int *differing) {
    int between = 0;
    *differing = 0;
    for (int y = 0; y < before.height(); y += 2) {
        for (int x = 0; x < before.width(); x += 2) {
            const QColor from = before.pixelColor(x, y);
            const QColor to = after.pixelColor(x, y);
            const QColor seen = middle.pixelColor(x, y);
            // The channel that changes most.
            int channel[3][3] = {{from.red(), to.red(), seen.red()},
                                 {from.green(), to.green(), seen.green()},
                                 {from.blue(), to.blue(), seen.blue()}};
            int *widest = channel[0];
            for (int *candidate : {channel[1], channel[2]})
                if (std::abs(candidate[1] - candidate[0]) > std::abs(widest[1] - widest[0]))
                    widest = candidate;
            const int span = widest[1] - widest[0];
            if (std::abs(span) < 60)
                continue;
            ++*differing;
            const double reached = double(widest[2] - widest[0]) / span;
            if (reached > 0.15 && reached < 0.85)
                ++between;
        }
    }
    return *differing ? double(between) / *differing : 0;
}

// Esc starts a fade that is seen: half way through it, the view that comes back is half there and the one
// that leaves half gone, on the screen as well as in their opacities; at its end only the first is shown.
TEST_P(ModeFadeTest, esc_fades_the_view_it_brings_back_in_while_the_one_it_leaves_fades_out) {
    ASSERT_NO_FATAL_FAILURE(showGrid());
    ASSERT_NO_FATAL_FAILURE((this->*GetParam().open)());
    const ContentMode left = content().visibleMode();
    QWidget *leaving = content().modeView(left);
    ASSERT_NE(leaving, nullptr);
    const QImage before = contentArea();

    press(QKeySequence(Qt::Key_Escape));
    EXPECT_EQ(content().visibleMode(), GetParam().revealed);
    QWidget *revealed = content().modeView(GetParam().revealed);
    ASSERT_NE(revealed, nullptr);
    EXPECT_LT(widgetOpacity(*revealed), 0.2) << "shown at once";
    if (GetParam().revealed == ContentMode::grid)
        ASSERT_NO_FATAL_FAILURE(waitForGridPictures());
    clock.advance(ContentCrossFade::duration / 2);
    ASSERT_TRUE(leaving->isVisible());
    ASSERT_TRUE(revealed->isVisible());
    EXPECT_GT(widgetOpacity(*revealed), 0.2);
    EXPECT_LT(widgetOpacity(*revealed), 0.8);
    EXPECT_GT(widgetOpacity(*leaving), 0.2);
    EXPECT_LT(widgetOpacity(*leaving), 0.8);
    const QImage middle = contentArea();
    settleFade();
    QCoreApplication::processEvents();
    EXPECT_EQ(widgetOpacity(*revealed), 1);
    EXPECT_TRUE(revealed->isVisible());
    const QImage after = contentArea();

    int differing = 0;
    const double between = shareInBetween(before, middle, after, &differing);
    ASSERT_GT(differing, 500) << "the two views look alike";
    EXPECT_GT(between, 0.9) << "of " << differing << " points that change";
    saveScreenshot(middle, QStringLiteral("mode-fade-%1-half-way").arg(QString::fromLatin1(GetParam().name)));
}

// After Esc the view that comes back has the keys and shows its ring: the key brought the focus there.
TEST_P(ModeFadeTest, the_view_esc_brings_back_has_the_keys_and_shows_its_ring) {
    ASSERT_NO_FATAL_FAILURE(showGrid());
    ASSERT_NO_FATAL_FAILURE((this->*GetParam().open)());
    press(QKeySequence(Qt::Key_Escape));
    settleFade();
    clock.advance(1s); // the graph's own fade, where the graph leaves
    QCoreApplication::processEvents();
    QWidget *keys = GetParam().revealed == ContentMode::grid ? &grid().contentView()
                                                             : content().modeView(GetParam().revealed);
    ASSERT_NE(keys, nullptr);
    EXPECT_EQ(QApplication::focusWidget(), keys);
    EXPECT_TRUE(showsFocusRing(keys));
    EXPECT_TRUE(ringIsVisible(keys));
}

const Leaving leavings[] = {
    {"preview_to_grid", &ModeFadeTest::openPreview, ContentMode::grid},
    {"preview_to_graph", &ModeFadeTest::openPreviewOverTheGraph, ContentMode::graph},
    {"graph_to_grid", &ModeFadeTest::openGraph, ContentMode::grid},
};

INSTANTIATE_TEST_SUITE_P(Leavings, ModeFadeTest, testing::ValuesIn(leavings),
                         [](const testing::TestParamInfo<Leaving> &info) { return std::string(info.param.name); });

// Closing the preview with the toolbar's close button, a click, gives the grid the keys without a ring.
TEST_F(ModeFadeTest, the_close_button_gives_the_grid_the_keys_without_a_ring) {
    ASSERT_NO_FATAL_FAILURE(showGrid());
    ASSERT_NO_FATAL_FAILURE(openPreview());
    click(content().toolbarView().previewCloseButton());
    EXPECT_FALSE(content().isPreviewMode());
    settleFade();
    EXPECT_EQ(QApplication::focusWidget(), &grid().contentView());
    EXPECT_EQ(ringedControls(window.get()), QList<QWidget *>{});
}

// Esc twice in quick succession from a preview over the graph: back to the graph, then, while the graph is
// still fading in, back to the grid. The end of the first fade leaves the grid's toolbar and keys alone.
TEST_F(ModeFadeTest, esc_in_the_graph_while_it_fades_back_in_goes_on_to_the_grid) {
    ASSERT_NO_FATAL_FAILURE(showGrid());
    ASSERT_NO_FATAL_FAILURE(openPreviewOverTheGraph());
    press(QKeySequence(Qt::Key_Escape));
    clock.advance(ContentCrossFade::duration / 2);
    ASSERT_EQ(content().visibleMode(), ContentMode::graph);
    press(QKeySequence(Qt::Key_Escape));
    EXPECT_FALSE(content().isGraphPreviewMode());
    settleFade();
    clock.advance(1s);
    QCoreApplication::processEvents();
    EXPECT_EQ(content().visibleMode(), ContentMode::grid);
    EXPECT_FALSE(content().toolbarView().isPreviewMode());
    EXPECT_TRUE(grid().isVisible());
    EXPECT_EQ(widgetOpacity(grid()), 1);
    EXPECT_EQ(QApplication::focusWidget(), &grid().contentView());
}

} // namespace
} // namespace tarvel::test
