// The context menus opened from the keyboard in the assembled window: the Menu key and Shift+F10 open the
// menu a secondary click opens, for what has the focus, over it, with the first item highlighted; Esc closes
// it and the focus is where it was.

#include "browserwindowfixture.h"

#include "browser/content/contentviewcontroller.h"
#include "browser/content/similaritygraphmode.h"
#include "browser/grid/assetgridcontentview.h"
#include "browser/grid/assetgridview.h"
#include "browser/preview/graphpreviewview.h"
#include "browser/sidebar/sidebardatasource.h"
#include "browser/sidebar/sidebaroutlineview.h"
#include "browser/sidebar/sidebarviewcontroller.h"
#include "services/textembeddingservice.h"
#include "shell/mainwindow.h"
#include "support/contextmenuwatch.h"
#include "support/waituntil.h"

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QContextMenuEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QTest>
#include <QWindow>

#include <cmath>

namespace tarvel::test {
namespace {

using namespace std::chrono_literals;

// The parameter the TEST_P cases run on, once per key. The name becomes the suffix of the
// generated test name, so it has to be unique and hold only letters, digits and underscores.
struct MenuKey {
    const char *name;
    QKeySequence keys;
};

const MenuKey menuKey{"menu", QKeySequence(Qt::Key_Menu)};
const MenuKey shiftF10{"shift_f10", QKeySequence(Qt::SHIFT | Qt::Key_F10)};

// GetParam() has a value only in the TEST_P cases; the one TEST_F on this fixture has no parameter
// and must name its key itself.
class ContextMenuKeysTest : public BrowserWindowTest, public testing::WithParamInterface<MenuKey> {
protected:
    // Focus checks need an active window: QApplication::focusWidget() is null while the
    // application has none. A failed ASSERT returns from this helper alone, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE to stop the test too.
    void showActiveWindow() {
        ASSERT_NO_FATAL_FAILURE(showWindow());
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    // The grid takes the focus as Tab gives it, and the arrows select: Right picks the first asset in view,
    // Right again the next.
    void selectWithTheArrows(int presses) {
        grid().contentView().setFocus(Qt::TabFocusReason);
        // The counter hides the fixture's press() inside the loop, hence the explicit this->. With
        // presses at 0 the body never runs, and the grid has the focus but no selection made here.
        for (int press = 0; press < presses; ++press)
            this->press(QKeySequence(Qt::Key_Right));
    }
    // Takes a rectangle in the widget's own coordinates. Only the corner is mapped, as the size is
    // the same on screen.
    QRect onScreen(const QWidget &widget, const QRect &rect) const {
        return QRect(widget.mapToGlobal(rect.topLeft()), rect.size());
    }
    // The first folder of that name wins; a name that no folder has gives a default-constructed
    // Uuid rather than a failure.
    Uuid folderID(const QString &name) const {
        for (const Folder &folder : manager->folders.get()) {
            if (folder.name == name)
                return folder.id;
        }
        return {};
    }
};

TEST_P(ContextMenuKeysTest, the_grid_opens_the_selection_menu_over_the_selected_asset_and_esc_gives_the_focus_back) {
    QList<Asset> assets;
    for (int index = 0; index < 3; ++index)
        assets.append(addAsset(QStringLiteral("Asset %1").arg(index), QSize(800, 600)));
    ASSERT_NO_FATAL_FAILURE(showActiveWindow());
    // Two presses move past the first asset to the second, so a menu placed over the first cell in
    // view would not pass the position check below.
    selectWithTheArrows(2);
    const QList<Uuid> selected = grid().selectionInDisplayOrder();
    ASSERT_EQ(selected.size(), 1);

    // Has to exist before the key is pressed, so that it sees the menu open. The checks then read
    // what it recorded, since Esc has already closed the menu by that time.
    ContextMenuWatch watch;
    press(GetParam().keys);
    ASSERT_EQ(watch.seen().size(), 1) << "no menu opened";
    const SeenMenu &seen = watch.seen().first();
    EXPECT_EQ(seen.items.mid(0, 2), (QStringList{"Open Preview", "Explore similar"}));
    EXPECT_TRUE(seen.items.contains(QStringLiteral("Move to Trash")));
    EXPECT_EQ(seen.highlighted, QStringLiteral("Open Preview"));
    const std::optional<QRectF> cell = grid().frameForAsset(selected.first());
    ASSERT_TRUE(cell);
    // Only the menu's top left corner must lie in the cell; the rest may reach beyond it.
    EXPECT_TRUE(onScreen(grid(), cell->toRect()).contains(seen.geometry.topLeft()))
        << "the menu opens away from the selected asset";
    EXPECT_TRUE(seen.closedByEscape);
    // Asks the window for its own focus widget, which holds whether or not the window is active
    // again after the popup.
    EXPECT_EQ(window->focusWidget(), &grid().contentView());
    EXPECT_EQ(grid().selectionInDisplayOrder(), selected) << "opening the menu changed the selection";
}

// X11 follows the Menu key's press with a keyboard context-menu request of its own, aimed at the middle of the
// focused widget: the user still sees one menu, the selection's.
TEST_F(ContextMenuKeysTest, the_menu_key_as_x11_reports_it_opens_one_menu_for_the_selection) {
    QList<Asset> assets;
    // With a dozen assets, one other than the selected first can lie at the middle of the grid,
    // where the extra request is aimed.
    for (int index = 0; index < 12; ++index)
        assets.append(addAsset(QStringLiteral("Asset %1").arg(index), QSize(800, 600)));
    ASSERT_NO_FATAL_FAILURE(showActiveWindow());
    selectWithTheArrows(1);
    ASSERT_EQ(grid().selectionInDisplayOrder().size(), 1);

    // Plays the part of X11: it watches the application's events and, on the first Menu press that
    // reaches a widget, queues the request that would follow it.
    class X11MenuKey final : public QObject {
    public:
        explicit X11MenuKey(QWindow *window)
            : m_window(window) {
            qApp->installEventFilter(this);
        }

    protected:
        bool eventFilter(QObject *watched, QEvent *event) override {
            // One press can pass here several times: for the window, which is no widget, and again
            // for each parent widget that an ignored key travels up to. The widget check and
            // m_posted keep it to one request.
            if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Menu &&
                watched->isWidgetType() && !m_posted) {
                m_posted = true;
                // Posted rather than sent, so that the key press is handled first; the event queue
                // takes ownership of the event. Qt passes a keyboard request made to the window on
                // to the widget with the focus.
                QCoreApplication::postEvent(m_window, new QContextMenuEvent(QContextMenuEvent::Keyboard, QPoint(),
                                                                            QCursor::pos()));
            }
            // The base class returns false, which lets the key press go on to the grid; true would
            // swallow it.
            return QObject::eventFilter(watched, event);
        }

    private:
        QWindow *m_window;
        bool m_posted = false;
    } x11(window->windowHandle());

    ContextMenuWatch watch;
    press(QKeySequence(Qt::Key_Menu));
    // Handles a request still in the queue before the menus are counted; otherwise a second menu
    // could open after the check had passed.
    deliverPostedEvents();
    ASSERT_EQ(watch.seen().size(), 1);
    EXPECT_EQ(watch.seen().first().highlighted, QStringLiteral("Open Preview"));
    EXPECT_EQ(grid().selectionInDisplayOrder().size(), 1) << "the request chose another asset";
}

TEST_P(ContextMenuKeysTest, with_nothing_selected_the_grid_opens_no_menu) {
    addAsset(QStringLiteral("Alone"), QSize(800, 600));
    ASSERT_NO_FATAL_FAILURE(showActiveWindow());
    selectWithTheArrows(0);
    ContextMenuWatch watch;
    press(GetParam().keys);
    deliverPostedEvents();
    EXPECT_TRUE(watch.seen().isEmpty());
    EXPECT_EQ(QApplication::focusWidget(), &grid().contentView());
}

TEST_P(ContextMenuKeysTest, the_sidebar_opens_the_selected_rows_menu_over_it) {
    manager->createFolder(QStringLiteral("Moodboard"));
    ASSERT_NO_FATAL_FAILURE(showActiveWindow());
    SidebarOutlineView &outline = sidebar->outlineView();
    // An empty menu list means that the row must open no menu at all.
    struct Row {
        SidebarItem item;
        QStringList menu;
    };
    for (const Row &row : {Row{SidebarItem::folder(folderID(QStringLiteral("Moodboard"))), {"Rename", "-", "Delete"}},
                           Row{SidebarItem::of(SidebarItem::Kind::trash), {"Empty Trash"}}, Row{SidebarItem::all(), {}}}) {
        const std::optional<int> index = sidebar->dataSource().rowForItem(row.item);
        ASSERT_TRUE(index);
        sidebar->dataSource().selectRow(*index);
        outline.setFocus(Qt::TabFocusReason);
        // A new watch for each row, so the count of one covers this row's key press alone.
        ContextMenuWatch watch;
        press(GetParam().keys);
        deliverPostedEvents();
        if (row.menu.isEmpty()) {
            EXPECT_TRUE(watch.seen().isEmpty());
            // The checks below read the first recorded menu, and here there is none.
            continue;
        }
        ASSERT_EQ(watch.seen().size(), 1) << row.menu.join(' ').toStdString();
        const SeenMenu &seen = watch.seen().first();
        EXPECT_EQ(seen.items, row.menu);
        EXPECT_EQ(seen.highlighted, row.menu.first());
        EXPECT_TRUE(onScreen(outline, outline.rowRect(*index)).contains(seen.geometry.topLeft()));
        EXPECT_TRUE(seen.closedByEscape);
        EXPECT_EQ(window->focusWidget(), &outline);
    }
}

// The graph's nodes are no widgets of their own: a key opens the menu of the node the user selected, or
// of the centre while none is, over that node, as a secondary click on it does.
TEST_P(ContextMenuKeysTest, the_similarity_graph_opens_the_selected_nodes_menu_over_it) {
    const Asset centre = addAsset(QStringLiteral("Centre"), QSize(400, 300));
    const Asset near = addAsset(QStringLiteral("Near"), QSize(300, 300));
    InferenceEnvironment environment;
    environment.clock = &clock;
    environment.defaults = &defaults;
    environment.applicationSupport = root.filePath(QStringLiteral("Support"));
    TextEmbeddingService embeddings(environment);
    // Unit vectors 20 degrees apart: each is the other's nearest.
    for (const auto &[asset, degrees] : {std::pair{centre, 0.0}, std::pair{near, 20.0}}) {
        // The centre becomes (1, 0, 0, 0) and the other about (0.94, 0.34, 0, 0), so their dot
        // product is cos 20°, about 0.94.
        const double radians = degrees * M_PI / 180;
        // Blocks until the vector is stored, as the graph opened below looks for neighbours among
        // the stored ones.
        QCoro::waitFor(embeddings.storeEmbedding(asset.id, {float(std::cos(radians)), float(std::sin(radians)), 0, 0}));
    }
    ASSERT_NO_FATAL_FAILURE(showActiveWindow());
    SimilarityGraphMode &graphMode = content().similarityGraph();
    graphMode.setServices({[&embeddings](Uuid id, int limit, float minimum) {
                               return embeddings.similarAssets(id, limit, minimum);
                           },
                           [] { return true; }});
    grid().contentView().openGraphPreview({centre.id});
    // Two assets can give just one connection. The wait comes before the clock is moved, so that
    // the nodes are there when their flight is timed.
    ASSERT_TRUE(waitUntil([&graphMode] { return graphMode.graphConnections().size() == 1; }));
    clock.advance(2s); // the fade and the nodes' flight
    GraphPreviewView *graph = graphMode.graphPreviewView();
    ASSERT_NE(graph, nullptr);
    ASSERT_TRUE(waitUntil([this, graph] { return window->focusWidget() == graph; })) << "the graph takes the focus";
    // Hides the fixture's helper of the same name, because node frames are in the scrolled
    // content's coordinates and need toView() first. The frame is read anew on each call, so it
    // follows a node that has moved.
    const auto onScreen = [graph](const Uuid &id) {
        const QRect shown = graph->scrollView().toView(graph->nodeFrames().value(id)).toRect();
        return QRect(graph->mapToGlobal(shown.topLeft()), shown.size());
    };

    struct Case {
        const char *label;
        std::optional<Uuid> clicked;
        Uuid menuFor;
    };
    // The order matters: nothing clears the selection between turns, so the case without a click
    // has to come first.
    for (const Case &c : {Case{"nothing_selected", std::nullopt, centre.id}, Case{"a_node_clicked", near.id, near.id}}) {
        SCOPED_TRACE(c.label);
        if (c.clicked)
            click(*graph, graph->mapFromGlobal(onScreen(*c.clicked).center()));
        ContextMenuWatch watch;
        press(GetParam().keys);
        ASSERT_EQ(watch.seen().size(), 1) << "no menu opened";
        const SeenMenu &seen = watch.seen().first();
        // value(0) gives an empty string for a menu without items, which fails the check instead
        // of reading past the end.
        EXPECT_EQ(seen.items.value(0), QStringLiteral("Open Preview"));
        EXPECT_FALSE(seen.items.contains(QStringLiteral("Explore similar"))) << "the graph is open already";
        EXPECT_EQ(seen.highlighted, QStringLiteral("Open Preview"));
        EXPECT_TRUE(onScreen(c.menuFor).contains(seen.geometry.topLeft())) << "the menu opens away from the node";
        EXPECT_EQ(grid().selectedAssetIDs(), QSet<Uuid>{c.menuFor});
        EXPECT_TRUE(seen.closedByEscape) << "Esc went past the menu";
        // Esc could act on the menu or on the graph beneath it; one press may close only the menu.
        EXPECT_TRUE(graphMode.isGraphPreviewMode()) << "Esc on the menu closed the graph as well";
        EXPECT_EQ(window->focusWidget(), graph) << "Esc leaves the focus in the graph";
    }
}

// Each TEST_P runs twice, with names ending in /menu and /shift_f10.
INSTANTIATE_TEST_SUITE_P(Keys, ContextMenuKeysTest, testing::Values(menuKey, shiftF10),
                         [](const testing::TestParamInfo<MenuKey> &info) { return std::string(info.param.name); });

} // namespace
} // namespace tarvel::test
