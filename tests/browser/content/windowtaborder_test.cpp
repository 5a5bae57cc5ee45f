// Tab and Shift+Tab across the assembled main window: the sidebar, the content toolbar, the grid and the
// inspector in reading order, each stop with its focus ring, and hidden panes passed over.

#include "browserwindowfixture.h"

#include "browser/content/contenttoolbarview.h"
#include "browser/content/contentviewcontroller.h"
#include "browser/content/glassbuttonwithbadge.h"
#include "browser/content/hoverableglassbutton.h"
#include "browser/content/similaritygraphmode.h"
#include "browser/content/toolbarsearchbox.h"
#include "browser/grid/assetgridcontentview.h"
#include "browser/grid/assetthumbnailview.h"
#include "browser/inspector/inspectorviewcontroller.h"
#include "browser/preview/graphpreviewview.h"
#include "browser/preview/previewcontentview.h"
#include "browser/sidebar/sidebarcardstackview.h"
#include "browser/sidebar/sidebarnotificationcards.h"
#include "browser/sidebar/sidebarnotificationcardview.h"
#include "browser/sidebar/sidebaroutlineview.h"
#include "browser/sidebar/sidebarsectionheaderview.h"
#include "browser/sidebar/sidebarviewcontroller.h"
#include "design/appbutton.h"
#include "design/appearance.h"
#include "design/appiconbutton.h"
#include "design/tokenslider.h"
#include "services/embeddingcache.h"
#include "shell/mainwindow.h"
#include "shell/settingspanel.h"
#include "support/pictureprobe.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

namespace tarvel::test {
namespace {

using namespace std::chrono_literals;

QCoro::Task<QList<ScoredAsset>> answerWith(QList<ScoredAsset> answer) { co_return answer; }

struct PaneCase {
    const char *name;
    bool sidebarShown;
    bool inspectorShown;
};

class WindowTabOrder : public BrowserWindowTest, public testing::WithParamInterface<PaneCase> {
protected:
    void SetUp() override {
        BrowserWindowTest::SetUp();
        for (int i = 0; i < 24; ++i)
            addAsset(QStringLiteral("Shot %1").arg(i), QSize(240, 160));
        // The "Save from the web" card is shown.
        settings.extensionBannerDismissed.set(false);
        inspectorFactory = [this] {
            auto *inspector = new InspectorViewController(services());
            inspector->followGridSelection(grid());
            return inspector;
        };
    }

    // The window with the settings screen available (so the gear is live) and one asset clicked in the grid.
    void showWindowWithSelection() {
        ASSERT_NO_FATAL_FAILURE(showWindow());
        settingsPanel->setScreen([](const SettingsScreenRequest &) { return new QLabel(QStringLiteral("Settings")); });
        ASSERT_TRUE(waitUntil([this] { return !split->isInspectorViewPending(); }));
        // The first cell: the grid keeps views for cells just out of sight too.
        const auto placeOf = [this](const QWidget *cell) {
            const QPoint place = cell->mapTo(window.get(), QPoint());
            return std::pair(place.y(), place.x());
        };
        AssetThumbnailView *first = nullptr;
        for (AssetThumbnailView *cell : grid().visibleViews()) {
            if (!first || placeOf(cell) < placeOf(first))
                first = cell;
        }
        ASSERT_NE(first, nullptr);
        click(*first);
        ASSERT_EQ(QApplication::focusWidget(), &grid().contentView()) << nameOf(QApplication::focusWidget()).toStdString();
    }

    // The stops the user meets from the grid on, Tab after Tab, until the focus is back on the grid.
    QList<QWidget *> walk(Qt::Key key) {
        QList<QWidget *> visited{QApplication::focusWidget()};
        for (int step = 0; step < 80; ++step) {
            QTest::keyClick(QApplication::focusWidget(), key);
            QWidget *focused = QApplication::focusWidget();
            if (!focused || focused == visited.first())
                return visited;
            visited.append(focused);
        }
        ADD_FAILURE() << "the focus never came back to the grid";
        return visited;
    }

    // Tab, at least once and as often as it takes, until the focus is on `stop`; false when it never gets
    // there. A stop that has the focus already is left and come back to, as by the user.
    bool tabTo(const QWidget *stop) {
        for (int step = 0; step < 80; ++step) {
            press(QKeySequence(Qt::Key_Tab));
            if (QApplication::focusWidget() == stop)
                return true;
        }
        return false;
    }

    // Where each pane's stops lie, in reading order.
    QList<QWidget *> sidebarStops() const {
        SidebarOutlineView &outline = sidebar->outlineView();
        QList<QWidget *> stops{outline.rowWidget(0), &sidebar->settingsButton(), &outline};
        for (int row = 0; row < outline.rowCount(); ++row) {
            if (auto *header = qobject_cast<SidebarSectionHeaderView *>(outline.rowWidget(row)); header && header->canAdd())
                stops.append(header->addButton());
        }
        // A front card that answers a click comes before its close button; a card behind is no stop.
        for (SidebarNotificationCardView *card : sidebar->notificationCards().stack()->cards()) {
            if (card->isClickable() && !card->isBackCard())
                stops.append(card);
            if (card->closeButton().isVisibleTo(window.get()))
                stops.append(&card->closeButton());
        }
        return stops;
    }
    QList<QWidget *> toolbarStops() const {
        ContentToolbarView &toolbar = content().toolbarView();
        const bool glass = toolbar.useGlassControls();
        QList<QWidget *> stops{glass ? static_cast<QWidget *>(&toolbar.glassSidebarToggleButton())
                                     : &toolbar.sidebarToggleButton(),
                               &toolbar.thumbnailSlider()};
        for (ToolbarFilter filter : {ToolbarFilter::tags, ToolbarFilter::colors, ToolbarFilter::filters})
            stops.append(glass ? static_cast<QWidget *>(&toolbar.glassFilterButton(filter).button())
                               : &toolbar.filterButton(filter));
        stops << &toolbar.searchField()
              << (glass ? static_cast<QWidget *>(&toolbar.glassInspectorToggleButton()) : &toolbar.inspectorToggleButton());
        return stops;
    }

    static QString nameOf(const QWidget *widget) {
        if (!widget)
            return QStringLiteral("(none)");
        QString name = QString::fromLatin1(widget->metaObject()->className());
        if (!widget->toolTip().isEmpty())
            name += QStringLiteral(" \"%1\"").arg(widget->toolTip());
        return name;
    }
    static std::vector<std::string> namesOf(const QList<QWidget *> &widgets) {
        std::vector<std::string> names;
        for (const QWidget *widget : widgets)
            names.push_back(nameOf(widget).toStdString());
        return names;
    }

    // Whether the focus ring shows: the window around the stop looks different with and without the
    // keyboard's focus. A text field's own caret is left out: the ring is its capsule's.
    bool showsRing(QWidget &stop) {
        QWidget *owner = qobject_cast<QLineEdit *>(&stop) ? stop.parentWidget() : &stop;
        const QRect around = QRect(owner->mapTo(window.get(), QPoint()), owner->size())
                                 .adjusted(-3, -3, 3, 3)
                                 .intersected(window->rect());
        const QRect caret = qobject_cast<QLineEdit *>(&stop) ? QRect(stop.mapTo(window.get(), QPoint()), stop.size())
                                                              : QRect();
        const auto lookAround = [&] {
            QImage image = window->grab().toImage();
            for (int y = caret.top(); y <= caret.bottom(); ++y)
                for (int x = caret.left(); x <= caret.right(); ++x)
                    image.setPixel(x, y, 0);
            return image.copy(around);
        };
        const QImage focused = lookAround();
        stop.clearFocus();
        const QImage unfocused = lookAround();
        stop.setFocus(Qt::TabFocusReason);
        return focused != unfocused;
    }
};

TEST_P(WindowTabOrder, tab_walks_the_panes_in_reading_order_and_shift_tab_walks_back) {
    const PaneCase pane = GetParam();
    ASSERT_NO_FATAL_FAILURE(showWindowWithSelection());
    if (!pane.sidebarShown)
        window->splitView().setSidebarCollapsed(true, false);
    if (!pane.inspectorShown)
        split->setInspectorCollapsed(true, false);
    QWidget &gridStop = grid().contentView();
    const int scrolled = grid().verticalScrollBar()->value();

    const QList<QWidget *> forward = walk(Qt::Key_Tab);
    // The inspector's own order is its own: from the grid, Tab goes through its controls and then on.
    QList<QWidget *> expected{&gridStop};
    qsizetype next = 1;
    if (pane.inspectorShown) {
        while (next < forward.size() && split->inspectorView().isAncestorOf(forward[next]))
            expected.append(forward[next++]);
        EXPECT_GT(next, 1) << "Tab from the grid enters the inspector";
    }
    if (pane.sidebarShown)
        expected.append(sidebarStops());
    expected.append(toolbarStops());
    EXPECT_EQ(namesOf(forward), namesOf(expected));
    EXPECT_EQ(forward, expected);
    EXPECT_EQ(grid().verticalScrollBar()->value(), scrolled) << "leaving the grid by Tab does not scroll it";

    ASSERT_EQ(QApplication::focusWidget(), &gridStop);
    const QList<QWidget *> backward = walk(Qt::Key_Backtab);
    QList<QWidget *> reversed{&gridStop};
    for (auto stop = forward.crbegin(); stop != std::prev(forward.crend()); ++stop)
        reversed.append(*stop);
    EXPECT_EQ(namesOf(backward), namesOf(reversed));
}

INSTANTIATE_TEST_SUITE_P(Panes, WindowTabOrder,
                         testing::Values(PaneCase{"both_panes", true, true}, PaneCase{"inspector_hidden", true, false},
                                         PaneCase{"sidebar_hidden", false, true}),
                         [](const testing::TestParamInfo<PaneCase> &info) { return std::string(info.param.name); });

class WindowFocusRings : public WindowTabOrder {};

TEST_F(WindowFocusRings, every_stop_outside_the_inspector_shows_its_focus_ring) {
    ASSERT_NO_FATAL_FAILURE(showWindowWithSelection());
    const QList<QWidget *> stops = walk(Qt::Key_Tab);
    for (QWidget *stop : std::as_const(stops)) {
        if (split->inspectorView().isAncestorOf(stop))
            continue;
        SCOPED_TRACE(nameOf(stop).toStdString());
        stop->setFocus(Qt::TabFocusReason);
        EXPECT_TRUE(showsRing(*stop));
    }
}

// The preview and the graph, which take the grid's place, opened as the user opens them; and the
// sidebar's cards, with the model card behind the extension card.
class ModeViewRings : public WindowTabOrder {
protected:
    struct ModeCase {
        const char *name;
        std::function<void()> open;
        std::function<QWidget *()> view;
    };

    void SetUp() override {
        WindowTabOrder::SetUp();
        cardSources.hasDownloadedModels = [] { return false; };
    }
    void TearDown() override {
        Appearance::shared().setMode(AppearanceMode::light);
        Appearance::shared().setStylesApplication(false);
        WindowTabOrder::TearDown();
    }

    // The window with an asset selected, and the graph's search answering with four of the others.
    void showWindowWithGraphSearch() {
        ASSERT_NO_FATAL_FAILURE(showWindowWithSelection());
        const AssetList assets = manager->assets.get();
        QList<ScoredAsset> similar;
        for (qsizetype index = 1; index < 5; ++index)
            similar.append({assets[index].id, 0.9f});
        content().similarityGraph().setServices(
            {[similar](Uuid, int, float) { return answerWith(similar); }, [] { return true; }});
    }

    // Space in the grid opens the preview; "Explore similar" in the grid's menu opens the graph.
    QList<ModeCase> modes() {
        const Uuid opened = grid().selectedAssetIDs().values().first();
        return {{"preview", [this] { press(QKeySequence(Qt::Key_Space)); },
                 [this]() -> QWidget * { return content().previewContentView(); }},
                {"graph", [this, opened] { grid().contentView().openGraphPreview({opened}); },
                 [this]() -> QWidget * { return content().similarityGraph().graphPreviewView(); }}};
    }
    void open(const ModeCase &mode) {
        mode.open();
        clock.advance(2s); // the fade
        ASSERT_TRUE(waitUntil([&] { return mode.view() && mode.view()->isVisible() && !content().isChangingMode(); }));
        QCoreApplication::processEvents();
        clock.advance(2s); // the graph's nodes fly to their places
    }
    // The settings screen the cards open records the tab each opening asks for in openedOn.
    void recordSettingsOpenings() {
        settingsPanel->setScreen([this](const SettingsScreenRequest &request) {
            openedOn = request.tab;
            return new QLabel(QStringLiteral("Settings"));
        });
    }
    std::optional<SettingsTab> openedOn;

    void close(const ModeCase &mode) {
        press(QKeySequence(Qt::Key_Escape));
        clock.advance(2s);
        ASSERT_TRUE(waitUntil([&] { return grid().isVisible() && !mode.view() && !content().isChangingMode(); }));
    }
};

// Tab reaches the view the user looks at and rings it; a click on it gives it the keyboard without a ring.
TEST_F(ModeViewRings, tab_rings_the_preview_and_the_graph_and_a_click_on_them_does_not) {
    ASSERT_NO_FATAL_FAILURE(showWindowWithGraphSearch());
    for (const ModeCase &mode : modes()) {
        SCOPED_TRACE(mode.name);
        ASSERT_NO_FATAL_FAILURE(open(mode));
        QWidget &view = *mode.view();

        ASSERT_TRUE(tabTo(&view)) << nameOf(QApplication::focusWidget()).toStdString();
        EXPECT_TRUE(showsRing(view));

        press(QKeySequence(Qt::Key_Tab));
        ASSERT_NE(QApplication::focusWidget(), &view);
        click(view, QPoint(12, 12));
        ASSERT_EQ(QApplication::focusWidget(), &view) << "a click gives the view the keyboard";
        const auto around = [&] { return window->grab(QRect(view.mapTo(window.get(), QPoint()), view.size())).toImage(); };
        const QImage clicked = around();
        view.clearFocus();
        EXPECT_EQ(clicked, around()) << "no ring after a click";

        ASSERT_NO_FATAL_FAILURE(close(mode));
    }
}

// The rings on the preview, the graph and the sidebar's front card, at the window's smallest size and a
// large one, light and dark. The pictures are saved for a person to look at.
TEST_F(ModeViewRings, draws_the_rings_in_light_and_dark_at_both_sizes) {
    Appearance::shared().setStylesApplication(true);
    ASSERT_NO_FATAL_FAILURE(showWindowWithGraphSearch());
    SidebarCardStackView &stack = *sidebar->notificationCards().stack();
    ASSERT_TRUE(waitUntil([&stack] { return stack.cards().size() == 2; }));
    for (const bool dark : {false, true}) {
        Appearance::shared().setMode(dark ? AppearanceMode::dark : AppearanceMode::light);
        for (const QSize size : {QSize(800, 600), QSize(1600, 1000)}) {
            const QString look = QStringLiteral("%1-%2x%3")
                                     .arg(dark ? QStringLiteral("dark") : QStringLiteral("light"))
                                     .arg(size.width())
                                     .arg(size.height());
            SCOPED_TRACE(look.toStdString());
            window->resize(size);
            QCoreApplication::processEvents();
            grid().contentView().setFocus(Qt::OtherFocusReason); // where a click on a cell puts it
            for (const ModeCase &mode : modes()) {
                ASSERT_NO_FATAL_FAILURE(open(mode));
                ASSERT_TRUE(tabTo(mode.view()));
                EXPECT_TRUE(showsRing(*mode.view())) << mode.name;
                saveScreenshot(window->grab().toImage(), QStringLiteral("ring-%1-%2").arg(QString::fromLatin1(mode.name), look));
                ASSERT_NO_FATAL_FAILURE(close(mode));
            }
            SidebarNotificationCardView *front = stack.cards().first();
            ASSERT_TRUE(tabTo(front));
            EXPECT_TRUE(showsRing(*front)) << front->title().toStdString();
            const QRect sidebarArea(sidebar->mapTo(window.get(), QPoint()), sidebar->size());
            saveScreenshot(window->grab(sidebarArea).toImage(), QStringLiteral("ring-front-card-%1").arg(look));
        }
    }
}

TEST_F(ModeViewRings, tab_reaches_the_front_sidebar_card_and_space_or_return_does_what_a_click_does) {
    ASSERT_NO_FATAL_FAILURE(showWindowWithSelection());
    recordSettingsOpenings();
    SidebarCardStackView &stack = *sidebar->notificationCards().stack();
    ASSERT_TRUE(waitUntil([&stack] { return stack.cards().size() == 2; }));
    SidebarNotificationCardView *extension = stack.cards()[0];
    SidebarNotificationCardView *model = stack.cards()[1];
    ASSERT_EQ(model->title(), QStringLiteral("Download an AI model"));

    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Space}) {
        SCOPED_TRACE(QKeySequence(key).toString().toStdString());
        ASSERT_TRUE(tabTo(extension));
        EXPECT_TRUE(showsRing(*extension));
        press(QKeySequence(key));
        EXPECT_EQ(openedOn, SettingsTab::webCapture);
        settingsPanel->close(false);
        openedOn.reset();
    }

    // The card behind, of which a sliver shows, is no stop; closing the front card from the keyboard brings
    // it forward, and Tab then reaches it.
    EXPECT_FALSE(tabTo(model)) << "Tab lands on the card behind";
    ASSERT_TRUE(tabTo(&extension->closeButton()));
    press(QKeySequence(Qt::Key_Return));
    ASSERT_TRUE(waitUntil([&] {
        clock.advance(1s);
        return stack.cards() == QList<SidebarNotificationCardView *>{model} && !model->isBackCard();
    }));
    ASSERT_TRUE(tabTo(model));
    EXPECT_TRUE(showsRing(*model));
    press(QKeySequence(Qt::Key_Return));
    EXPECT_EQ(openedOn, SettingsTab::ai);
}

// Closing a card from the keyboard leaves the keyboard in the sidebar, ringed: on the card that comes
// forward, and once the last card is closed on the control above the stack, where Shift+Tab from the card
// goes. It used to go with the closed card: nothing ringed, Space did nothing, and the next Tab started
// over at the library switcher.
TEST_F(ModeViewRings, closing_a_card_by_keyboard_hands_the_keyboard_to_the_next_card_then_to_the_control_above) {
    ASSERT_NO_FATAL_FAILURE(showWindowWithSelection());
    window->resize(800, 600);
    recordSettingsOpenings();
    SidebarCardStackView &stack = *sidebar->notificationCards().stack();
    ASSERT_TRUE(waitUntil([&stack] { return stack.cards().size() == 2; }));
    SidebarNotificationCardView *extension = stack.cards()[0];
    SidebarNotificationCardView *model = stack.cards()[1];
    ASSERT_TRUE(tabTo(extension));
    press(QKeySequence(Qt::SHIFT | Qt::Key_Backtab));
    QWidget *above = QApplication::focusWidget();
    ASSERT_NE(above, nullptr);
    ASSERT_FALSE(stack.isAncestorOf(above));
    const QRect sidebarArea(sidebar->mapTo(window.get(), QPoint()), sidebar->size());
    // The sidebar as it is, in both looks, for a designer to look at.
    const auto saveSidebarInBothLooks = [&](const QString &name) {
        for (const bool dark : {false, true}) {
            Appearance::shared().setMode(dark ? AppearanceMode::dark : AppearanceMode::light);
            saveScreenshot(window->grab(sidebarArea).toImage(),
                           QStringLiteral("%1-%2").arg(name, dark ? "dark" : "light"));
        }
    };

    ASSERT_TRUE(tabTo(&extension->closeButton()));
    press(QKeySequence(Qt::Key_Space));
    ASSERT_TRUE(waitUntil([&] {
        clock.advance(1s);
        return stack.cards() == QList<SidebarNotificationCardView *>{model} && !model->isBackCard();
    }));
    EXPECT_EQ(nameOf(QApplication::focusWidget()), nameOf(model))
        << "the card that came forward has the keyboard";
    EXPECT_TRUE(showsRing(*model));
    saveSidebarInBothLooks(QStringLiteral("card-closed-by-keyboard-next-card"));
    press(QKeySequence(Qt::Key_Space));
    EXPECT_EQ(openedOn, SettingsTab::ai) << "Space works the card it is on";
    settingsPanel->close(false);

    ASSERT_TRUE(tabTo(&model->closeButton()));
    press(QKeySequence(Qt::Key_Space));
    ASSERT_TRUE(waitUntil([&] {
        clock.advance(1s);
        return !sidebar->notificationCards().stack();
    }));
    EXPECT_EQ(nameOf(QApplication::focusWidget()), nameOf(above))
        << "the control above the stack has the keyboard";
    EXPECT_TRUE(showsRing(*above));
    saveSidebarInBothLooks(QStringLiteral("card-closed-by-keyboard-last-card"));
}

TEST_F(WindowFocusRings, return_on_the_library_switcher_opens_the_library_menu) {
    ASSERT_NO_FATAL_FAILURE(showWindowWithSelection());
    QWidget *switcher = sidebar->outlineView().rowWidget(0);
    for (int step = 0; step < 40 && QApplication::focusWidget() != switcher; ++step)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), switcher);
    QStringList items;
    QTimer::singleShot(0, [&items] {
        if (auto *popup = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
            for (QAction *action : popup->actions())
                items << action->text();
            popup->close();
        }
    });
    QTest::keyClick(switcher, Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&items] { return !items.isEmpty(); }));
}

} // namespace
} // namespace tarvel::test
