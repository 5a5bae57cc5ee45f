// Tab and Shift+Tab across the assembled main window: the sidebar, the content toolbar, the grid and the
// inspector in reading order, each stop with its focus ring, and hidden panes passed over.

#include "browserwindowfixture.h"

#include "browser/content/contenttoolbarview.h"
#include "browser/content/contentviewcontroller.h"
#include "browser/content/glassbuttonwithbadge.h"
#include "browser/content/hoverableglassbutton.h"
#include "browser/content/toolbarsearchbox.h"
#include "browser/grid/assetgridcontentview.h"
#include "browser/grid/assetthumbnailview.h"
#include "browser/inspector/inspectorviewcontroller.h"
#include "browser/sidebar/sidebarcardstackview.h"
#include "browser/sidebar/sidebarnotificationcards.h"
#include "browser/sidebar/sidebarnotificationcardview.h"
#include "browser/sidebar/sidebaroutlineview.h"
#include "browser/sidebar/sidebarsectionheaderview.h"
#include "browser/sidebar/sidebarviewcontroller.h"
#include "design/appbutton.h"
#include "design/appiconbutton.h"
#include "design/tokenslider.h"
#include "shell/mainwindow.h"
#include "shell/settingspanel.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

namespace tarvel::test {
namespace {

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

    // Where each pane's stops lie, in reading order.
    QList<QWidget *> sidebarStops() const {
        SidebarOutlineView &outline = sidebar->outlineView();
        QList<QWidget *> stops{outline.rowWidget(0), &sidebar->settingsButton(), &outline};
        for (int row = 0; row < outline.rowCount(); ++row) {
            if (auto *header = qobject_cast<SidebarSectionHeaderView *>(outline.rowWidget(row)); header && header->canAdd())
                stops.append(header->addButton());
        }
        for (SidebarNotificationCardView *card : sidebar->notificationCards().stack()->cards()) {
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
