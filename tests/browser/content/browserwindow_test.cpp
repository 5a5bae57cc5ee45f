// The browser in the main window, driven as the user drives it: clicks and keys go to the window.

#include "browserwindowfixture.h"

#include "browser/content/contentsplitviewcontroller.h"
#include "browser/content/contenttoolbarview.h"
#include "browser/content/contentviewcontroller.h"
#include "browser/content/glassbuttonwithbadge.h"
#include "browser/content/librarysetupoverlay.h"
#include "browser/content/toolbarsearchbox.h"
#include "browser/grid/aiqueueindicator.h"
#include "browser/grid/assetgridcontentview.h"
#include "browser/grid/assetthumbnailview.h"
#include "browser/inspector/inspectorviewcontroller.h"
#include "browser/popovers/colorfilterpopover.h"
#include "browser/popovers/filterspopover.h"
#include "browser/popovers/popoverframe.h"
#include "browser/popovers/tagfilterpopover.h"
#include "browser/sidebar/sidebarcardstackview.h"
#include "browser/sidebar/sidebarnotificationcards.h"
#include "browser/sidebar/sidebaroutlineview.h"
#include "browser/sidebar/sidebarviewcontroller.h"
#include "design/appbutton.h"
#include "design/appiconbutton.h"
#include "library/librarynotification.h"
#include "platform/blockingwait.h"
#include "platform/notificationcenter.h"
#include "shell/mainmenu.h"
#include "shell/mainwindow.h"
#include "shell/menuitemtext.h"
#include "shell/settingspanel.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSet>
#include <QTest>
#include <QTimer>

namespace tarvel::test {
namespace {

class BrowserWindowBehaviour : public BrowserWindowTest {
protected:
    // `count` plain images, enough to fill the grid beside the popovers.
    QList<Asset> addAssets(int count) {
        QList<Asset> added;
        for (int i = 0; i < count; ++i)
            added.append(addAsset(QStringLiteral("Shot %1").arg(i), QSize(240, 160)));
        return added;
    }

    // The asset whose cell shows at `point` of the window, if any.
    std::optional<Uuid> assetAt(QPoint point) const {
        const AssetGridContentView &view = grid().contentView();
        return grid().layout().itemAt(QPointF(view.mapFrom(window.get(), point)));
    }

    // The toolbar's controls the user sees: the glass ones or the plain ones, as the setting says.
    QWidget &filterButton(ToolbarFilter filter) const {
        ContentToolbarView &toolbar = content().toolbarView();
        return toolbar.useGlassControls() ? static_cast<QWidget &>(toolbar.glassFilterButton(filter))
                                          : static_cast<QWidget &>(toolbar.filterButton(filter));
    }
    QLineEdit &searchField() const {
        ContentToolbarView &toolbar = content().toolbarView();
        return (toolbar.useGlassControls() ? toolbar.glassSearchBox() : toolbar.searchBox()).field();
    }

    QSet<Uuid> idsOf(const QList<Asset> &assets) const {
        QSet<Uuid> ids;
        for (const Asset &asset : assets)
            ids.insert(asset.id);
        return ids;
    }

    // The popup menu the next event-loop turn shows, its items' titles and whether each is enabled.
    static QStringList itemsOf(QMenu *menu) {
        QStringList items;
        for (QAction *action : menu->actions()) {
            if (!action->isSeparator())
                items << action->text() + (action->isEnabled() ? QString() : QStringLiteral(" (disabled)"));
        }
        return items;
    }
};

// ---- Controls whose screens do not exist yet are disabled ----

TEST_F(BrowserWindowBehaviour, the_settings_button_cards_and_manage_libraries_are_live_only_with_the_settings_screen) {
    settings.extensionBannerDismissed.set(false);
    ASSERT_NO_FATAL_FAILURE(showWindow());
    SidebarNotificationCards &cards = sidebar->notificationCards();
    ASSERT_NE(cards.stack(), nullptr);
    QList<SettingsTab> opened;
    const auto frontCard = [&cards] {
        for (SidebarNotificationCardView *card : cards.stack()->cards()) {
            if (!card->isBackCard())
                return card;
        }
        return static_cast<SidebarNotificationCardView *>(nullptr);
    };
    // The switcher row pops the library menu up; its "Manage Libraries" item is read and the menu closed.
    const auto manageLibrariesItem = [this] {
        QString item;
        QTimer::singleShot(0, [&item] {
            if (auto *popup = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
                item = itemsOf(popup).last();
                popup->close();
            }
        });
        SidebarOutlineView &outline = sidebar->outlineView();
        click(outline, outline.rowRect(0).center());
        EXPECT_TRUE(waitUntil([&item] { return !item.isEmpty(); }));
        return item;
    };

    struct Case {
        bool screen;
        bool controlsEnabled;
        QString manageItem;
    };
    for (const Case &c : {Case{false, false, "Manage Libraries (disabled)"}, Case{true, true, "Manage Libraries"}}) {
        SCOPED_TRACE(c.screen ? "with the settings screen" : "without it");
        if (c.screen) {
            settingsPanel->setScreen([&opened](const SettingsScreenRequest &request) {
                opened << request.tab;
                return new QLabel(QStringLiteral("Settings"));
            });
        }
        AppIconButton &gear = sidebar->settingsButton();
        EXPECT_EQ(gear.isEnabled(), c.controlsEnabled);
        ASSERT_NE(frontCard(), nullptr);
        EXPECT_EQ(frontCard()->isClickable(), c.controlsEnabled);
        EXPECT_EQ(manageLibrariesItem(), c.manageItem);

        click(gear);
        EXPECT_EQ(settingsPanel->isOpen(), c.screen);
        settingsPanel->tearDown();
        click(*frontCard(), QPoint(20, 20)); // the extension card
        EXPECT_EQ(settingsPanel->isOpen(), c.screen);
        settingsPanel->tearDown();
        EXPECT_TRUE(cards.stack() != nullptr) << "a click on the card does not close it";
    }
    EXPECT_EQ(opened, (QList<SettingsTab>{SettingsTab::general, SettingsTab::webCapture}));
}

TEST_F(BrowserWindowBehaviour, the_grid_menu_offers_preview_and_similar_disabled_until_something_answers_them) {
    const QList<Asset> assets = addAssets(3);
    ASSERT_NO_FATAL_FAILURE(showWindow());
    AssetThumbnailView *cell = grid().visibleViews().value(assets.first().id);
    ASSERT_NE(cell, nullptr);
    // Right-clicks the cell and reads the context menu it pops up; the menu is then closed.
    const auto menuItems = [&] {
        QStringList items;
        QTimer::singleShot(0, [&items] {
            if (auto *popup = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
                items = itemsOf(popup).mid(0, 2);
                popup->close();
            }
        });
        click(*cell, cell->rect().center(), Qt::RightButton);
        return items;
    };
    // The content view answers both: "Open Preview" with its inline preview, "Explore similar" with its graph.
    EXPECT_EQ(menuItems(), (QStringList{"Open Preview", "Explore similar"}));
}

// ---- A library named at length ----

// Neither the menu the sidebar's library row opens nor File ▸ Open Recent stretches to a 300-character
// name: both show as much of it as a menu's width allows.
TEST_F(BrowserWindowBehaviour, a_library_named_at_length_leaves_the_library_menus_their_width) {
    QString name;
    while (name.size() < 300)
        name += QStringLiteral("Client archive 2024 – brand refresh references ");
    name.truncate(300);
    ASSERT_NO_FATAL_FAILURE(showWindow());
    ASSERT_TRUE(store->updateLibrary(library.id, name, std::nullopt));
    menu->updateMenuState(); // as the registry's change rebuilds it in the application
    const int sensibleWidth = maximumMenuItemTextWidth + 160; // the text, a check mark or swatch, margins

    QStringList switcherItems;
    int switcherWidth = 0;
    QTimer::singleShot(0, [&] {
        if (auto *popup = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
            switcherItems = itemsOf(popup);
            switcherWidth = popup->width();
            popup->close();
        }
    });
    SidebarOutlineView &outline = sidebar->outlineView();
    click(outline, outline.rowRect(0).center());
    ASSERT_TRUE(waitUntil([&switcherWidth] { return switcherWidth > 0; }));
    EXPECT_TRUE(switcherItems.value(0).startsWith(QStringLiteral("Client archive 2024"))) << switcherItems.value(0).toStdString();
    EXPECT_LE(switcherWidth, sensibleWidth);

    QMenu &recent = *menu->recentLibrariesMenu;
    EXPECT_TRUE(itemsOf(&recent).value(0).startsWith(QStringLiteral("Client archive 2024")));
    recent.popup(window->mapToGlobal(QPoint(20, 20)));
    ASSERT_TRUE(waitUntil([&recent] { return recent.isVisible(); }));
    EXPECT_LE(recent.width(), sensibleWidth);
    recent.close();
}

// ---- Filter popovers ----

TEST_F(BrowserWindowBehaviour, another_filter_button_opens_its_popover_in_one_click) {
    addAssets(2);
    ASSERT_NO_FATAL_FAILURE(showWindow());
    const auto shown = [this] {
        return QList<bool>{split->tagFilterPopover().isShown(), split->colorFilterPopover().isShown(),
                           split->filtersPopover().isShown()};
    };
    click(filterButton(ToolbarFilter::tags));
    EXPECT_EQ(shown(), (QList<bool>{true, false, false}));
    click(filterButton(ToolbarFilter::colors));
    EXPECT_EQ(shown(), (QList<bool>{false, true, false}));
    click(filterButton(ToolbarFilter::filters));
    EXPECT_EQ(shown(), (QList<bool>{false, false, true}));
    click(filterButton(ToolbarFilter::tags));
    EXPECT_EQ(shown(), (QList<bool>{true, false, false}));
    click(filterButton(ToolbarFilter::tags)); // its own button closes it
    EXPECT_EQ(shown(), (QList<bool>{false, false, false}));
}

TEST_F(BrowserWindowBehaviour, a_click_beside_an_open_popover_closes_it_and_lands_where_it_points) {
    const QList<Asset> assets = addAssets(40);
    ASSERT_NO_FATAL_FAILURE(showWindow());
    const auto openTags = [&] {
        click(filterButton(ToolbarFilter::tags));
        ASSERT_TRUE(split->tagFilterPopover().isShown());
    };
    // A thumbnail in the shadow margin, 20 pixels right of the panel's body.
    ASSERT_NO_FATAL_FAILURE(openTags());
    const QRect body = split->tagFilterPopover().frame().panel().bodyGeometry();
    const QPoint besideBody(body.right() + 20, body.top() + 60);
    const std::optional<Uuid> thumbnail = assetAt(besideBody);
    ASSERT_TRUE(thumbnail.has_value()) << "a thumbnail lies beside the panel";
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, besideBody);
    EXPECT_FALSE(split->tagFilterPopover().isShown());
    EXPECT_EQ(grid().selectedAssetIDs(), QSet<Uuid>{*thumbnail});

    // The search box, which the margin of the panel below the Tags button reaches.
    ASSERT_NO_FATAL_FAILURE(openTags());
    QLineEdit &search = searchField();
    const QRect margin = split->tagFilterPopover().frame().panel().geometry();
    const QRect searchInWindow(inWindow(search, QPoint(0, 0)), search.size());
    ASSERT_TRUE(margin.intersects(searchInWindow)) << "the search box lies within the panel's margin";
    click(search, search.mapFrom(window.get(), margin.intersected(searchInWindow).center()));
    EXPECT_FALSE(split->tagFilterPopover().isShown());
    EXPECT_TRUE(search.hasFocus());
}

// ---- Keys ----

TEST_F(BrowserWindowBehaviour, select_all_from_the_menu_selects_the_grid_or_the_text_that_has_the_focus) {
    const QList<Asset> assets = addAssets(4);
    ASSERT_NO_FATAL_FAILURE(showWindow());
    AssetThumbnailView *cell = grid().visibleViews().value(assets.first().id);
    ASSERT_NE(cell, nullptr);
    click(*cell);
    ASSERT_EQ(grid().selectedAssetIDs(), QSet<Uuid>{assets.first().id});
    press(QKeySequence::SelectAll);
    EXPECT_EQ(grid().selectedAssetIDs(), idsOf(assets));

    // In the search box the same shortcut selects its text and leaves the grid alone.
    click(*cell);
    QLineEdit &search = searchField();
    click(search);
    QTest::keyClicks(&search, QStringLiteral("shot"));
    search.deselect();
    press(QKeySequence::SelectAll);
    EXPECT_EQ(search.selectedText(), QStringLiteral("shot"));
    EXPECT_EQ(grid().selectedAssetIDs(), QSet<Uuid>{assets.first().id});
}

// The search field is made as the window first shows its toolbar: it has the first focus, a click on the
// box right after the show lands in it and what is typed there searches; the other control set's box
// made none.
TEST_F(BrowserWindowBehaviour, a_click_on_the_search_box_right_after_the_show_types_a_search) {
    const QList<Asset> assets = addAssets(3);
    ASSERT_NO_FATAL_FAILURE(showWindow());
    ContentToolbarView &toolbar = content().toolbarView();
    ToolbarSearchBox &shown = toolbar.useGlassControls() ? toolbar.glassSearchBox() : toolbar.searchBox();
    ToolbarSearchBox &other = toolbar.useGlassControls() ? toolbar.searchBox() : toolbar.glassSearchBox();
    EXPECT_EQ(other.findChild<QLineEdit *>(), nullptr);
    // It holds the box's place in the focus chain: the window's first focus lands in it, as before.
    QLineEdit *field = shown.findChild<QLineEdit *>();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(QApplication::focusWidget(), field);

    click(shown);
    QWidget *focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused->parentWidget(), &shown);
    QTest::keyClicks(focused, QStringLiteral("Shot 2"));
    ASSERT_NO_FATAL_FAILURE(reload());
    EXPECT_EQ(content().filteredAssetIDs(), QList<Uuid>{assets[2].id});
}

TEST_F(BrowserWindowBehaviour, escape_in_the_grid_clears_the_selection_and_then_the_search) {
    const QList<Asset> assets = addAssets(3);
    ASSERT_NO_FATAL_FAILURE(showWindow());
    QLineEdit &search = searchField();
    click(search);
    QTest::keyClicks(&search, QStringLiteral("Shot 1"));
    ASSERT_NO_FATAL_FAILURE(reload());
    ASSERT_EQ(content().filteredAssetIDs(), QList<Uuid>{assets[1].id});

    AssetThumbnailView *cell = grid().visibleViews().value(assets[1].id);
    ASSERT_NE(cell, nullptr);
    click(*cell);
    press(QKeySequence(Qt::Key_Escape));
    EXPECT_TRUE(grid().selectedAssetIDs().isEmpty());
    EXPECT_EQ(search.text(), QStringLiteral("Shot 1")) << "the first Escape only clears the selection";

    press(QKeySequence(Qt::Key_Escape));
    EXPECT_EQ(search.text(), QString());
    ASSERT_NO_FATAL_FAILURE(reload());
    EXPECT_EQ(content().filteredAssetIDs().size(), 3);
}

// Tab reaches the grid with nothing selected; an arrow then picks the first asset, and after Select All
// an arrow narrows the selection to one asset again.
TEST_F(BrowserWindowBehaviour, arrows_pick_one_asset_when_none_or_all_are_selected) {
    const QList<Asset> assets = addAssets(6);
    ASSERT_NO_FATAL_FAILURE(showWindow());
    QWidget &gridStop = grid().contentView();
    for (int step = 0; step < 40 && QApplication::focusWidget() != &gridStop; ++step)
        press(QKeySequence(Qt::Key_Tab));
    ASSERT_EQ(QApplication::focusWidget(), &gridStop);
    ASSERT_TRUE(grid().selectedAssetIDs().isEmpty());
    const QList<Uuid> shown = content().filteredAssetIDs();
    ASSERT_EQ(shown.size(), 6);

    press(QKeySequence(Qt::Key_Down));
    EXPECT_EQ(grid().selectedAssetIDs(), QSet<Uuid>{shown.first()});
    press(QKeySequence(Qt::Key_Right));
    EXPECT_EQ(grid().selectedAssetIDs(), QSet<Uuid>{shown[1]});

    press(QKeySequence::SelectAll);
    ASSERT_EQ(grid().selectedAssetIDs().size(), 6);
    press(QKeySequence(Qt::Key_Left));
    EXPECT_EQ(grid().selectedAssetIDs(), QSet<Uuid>{shown.first()}) << "from the first, at the grid's edge";
    press(QKeySequence::SelectAll);
    press(QKeySequence(Qt::Key_Right));
    EXPECT_EQ(grid().selectedAssetIDs(), QSet<Uuid>{shown.last()}) << "from the last, at the grid's edge";
}

// ---- The inspector ----

// A collapsed inspector is made once the window's first frame is on screen; the menu's shortcut then
// slides it in with the asset the user clicked.
TEST_F(BrowserWindowBehaviour, a_collapsed_inspector_made_after_the_first_frame_opens_on_its_shortcut_with_the_selection) {
    using namespace std::chrono_literals;
    const QList<Asset> assets = addAssets(3);
    defaults.set(ContentSplitViewController::inspectorCollapsedKey, true);
    InspectorViewController *inspector = nullptr;
    inspectorFactory = [this, &inspector] {
        inspector = new InspectorViewController(services());
        inspector->followGridSelection(grid());
        return inspector;
    };
    ASSERT_NO_FATAL_FAILURE(showWindow());
    ASSERT_TRUE(waitUntil([&inspector] { return inspector != nullptr; }));
    EXPECT_TRUE(split->isInspectorCollapsed());
    EXPECT_EQ(split->inspectorWidth(), 0);
    // Toggle Inspector, as the application connects it.
    QObject::connect(menu->toggleInspector, &QAction::triggered, split,
                     [this] { split->setInspectorCollapsed(!split->isInspectorCollapsed(), true); });

    AssetThumbnailView *cell = grid().visibleViews().value(assets[1].id);
    ASSERT_NE(cell, nullptr);
    click(*cell);
    press(menu->toggleInspector->shortcut());
    clock.advance(300ms);
    EXPECT_FALSE(split->isInspectorCollapsed());
    EXPECT_GT(split->inspectorWidth(), 0);
    EXPECT_TRUE(inspector->isVisible());
    ASSERT_TRUE(inspector->currentAsset());
    EXPECT_EQ(inspector->currentAsset()->id, assets[1].id);
}

// The state the user left the inspector in is the one the next launch shows: the quit closes the
// library, which puts the window into library set-up and hides the inspector, but that is not the
// user's choice and is not stored.
class InspectorAcrossRelaunch : public BrowserWindowBehaviour, public testing::WithParamInterface<bool> {};

TEST_P(InspectorAcrossRelaunch, the_inspector_returns_as_the_user_left_it_after_a_quit) {
    using namespace std::chrono_literals;
    const bool userCollapses = GetParam();
    addAssets(2);
    // A launch: the window, then the end of start-up's look for a library.
    const auto launch = [this] {
        showWindow();
        NotificationCenter::defaultCenter().post(LibraryNotification::initialLibraryResolutionDidComplete);
        settle();
    };
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_FALSE(split->isInspectorCollapsed());
    if (userCollapses) {
        // Toggle Inspector, as the application connects it.
        QObject::connect(menu->toggleInspector, &QAction::triggered, split,
                         [this] { split->setInspectorCollapsed(!split->isInspectorCollapsed(), true); });
        press(menu->toggleInspector->shortcut());
        clock.advance(300ms);
        ASSERT_TRUE(split->isInspectorCollapsed());
    }

    // Quit: the library closes while the window is still up.
    blockingWait(manager->closeLibrary());
    settle();
    EXPECT_TRUE(window->splitView().isInLibrarySetupMode());
    EXPECT_TRUE(split->isInspectorCollapsed());
    EXPECT_EQ(defaults.boolean(ContentSplitViewController::inspectorCollapsedKey), userCollapses);
    closeWindow();

    // Relaunch: the library reopens and a new window is built from the stored state.
    ASSERT_NO_FATAL_FAILURE(open(library));
    ASSERT_NO_FATAL_FAILURE(launch());
    EXPECT_FALSE(window->splitView().isInLibrarySetupMode());
    EXPECT_EQ(split->isInspectorCollapsed(), userCollapses);
    if (userCollapses)
        EXPECT_EQ(split->inspectorWidth(), 0);
    else
        EXPECT_EQ(split->inspectorWidth(), int(ContentSplitViewController::defaultInspectorWidth));
}

INSTANTIATE_TEST_SUITE_P(UsersChoice, InspectorAcrossRelaunch, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool> &info) {
                             return std::string(info.param ? "collapsed" : "expanded");
                         });

// ---- Library set-up ----

// Which widgets had been shown, and how many inspectors made, when the main window first painted.
class FirstPaintRecorder final : public QObject {
public:
    FirstPaintRecorder(std::function<const QWidget *()> window, std::function<int()> inspectorsMade)
        : m_window(std::move(window))
        , m_inspectorsMade(std::move(inspectorsMade)) {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~FirstPaintRecorder() override { QCoreApplication::instance()->removeEventFilter(this); }

    bool eventFilter(QObject *watched, QEvent *event) override {
        auto *widget = qobject_cast<QWidget *>(watched);
        if (!widget || painted)
            return false;
        if (event->type() == QEvent::Show)
            shown.insert(widget);
        if (event->type() == QEvent::Paint && widget->window() == m_window()) {
            painted = widget;
            inspectorsMadeAtPaint = m_inspectorsMade();
        }
        return false;
    }

    QSet<const QWidget *> shown; // until the first paint
    const QWidget *painted = nullptr;
    int inspectorsMadeAtPaint = -1;

private:
    std::function<const QWidget *()> m_window;
    std::function<int()> m_inspectorsMade;
};

// With no library to reopen the window is shown once, already in its set-up state: the first frame is the
// set-up screen, with the sidebar and the inspector never shown for it. The library opened from the screen
// brings back the sidebar, the inspector at the width the user left and the toolbar, laid out.
TEST_F(BrowserWindowBehaviour, without_a_library_the_first_frame_is_the_setup_screen_and_its_library_restores_the_panes) {
    using namespace std::chrono_literals;
    defaults.set(ContentSplitViewController::inspectorWidthKey, 360.0);
    blockingWait(manager->closeLibrary());
    std::function<void(const Library &)> openFromScreen;
    int screensMade = 0;
    librarySetupScreenFactory = [&](std::function<void(const Library &)> onLibraryReady) {
        openFromScreen = std::move(onLibraryReady);
        ++screensMade;
        return new QWidget;
    };
    int inspectorsMade = 0;
    QWidget *inspector = nullptr;
    inspectorFactory = [&] {
        ++inspectorsMade;
        return inspector = new QWidget;
    };
    noLibraryToReopen = true;
    FirstPaintRecorder firstFrame([this] { return window.get(); }, [&] { return inspectorsMade; });
    ASSERT_NO_FATAL_FAILURE(showWindow());

    ASSERT_TRUE(waitUntil([&] { return firstFrame.painted != nullptr; }));
    const LibrarySetupOverlay *overlay = content().librarySetupOverlay();
    ASSERT_NE(overlay, nullptr);
    EXPECT_TRUE(firstFrame.shown.contains(overlay));
    EXPECT_FALSE(firstFrame.shown.contains(sidebar)) << "the collapsed sidebar is never shown";
    EXPECT_FALSE(sidebar->isVisible());
    EXPECT_EQ(firstFrame.inspectorsMadeAtPaint, 0) << "the collapsed inspector is made after the first frame";
    EXPECT_FALSE(firstFrame.shown.contains(&content().toolbarView()));
    EXPECT_FALSE(firstFrame.shown.contains(&grid()));
    EXPECT_TRUE(window->splitView().isInLibrarySetupMode());
    EXPECT_TRUE(split->isInspectorCollapsed());

    // The end of start-up's look for a library changes nothing.
    NotificationCenter::defaultCenter().post(LibraryNotification::initialLibraryResolutionDidComplete);
    EXPECT_EQ(content().librarySetupOverlay(), overlay);
    EXPECT_EQ(screensMade, 1);
    EXPECT_EQ(overlay->opacity(), 1);

    ASSERT_TRUE(openFromScreen);
    openFromScreen(library);
    ASSERT_TRUE(waitUntil([this] {
        clock.advance(100ms);
        return manager->isLoaded.get() && content().librarySetupOverlay() == nullptr &&
               !window->splitView().isAnimatingSidebarToggle() && !split->isAnimatingInspectorToggle();
    }));
    settle();
    EXPECT_FALSE(window->splitView().isInLibrarySetupMode());
    EXPECT_FALSE(window->splitView().isSidebarCollapsed());
    EXPECT_TRUE(sidebar->isVisible());
    EXPECT_EQ(sidebar->width(), MainSplitView::sidebarInitialWidth);
    EXPECT_FALSE(split->isInspectorCollapsed());
    EXPECT_EQ(split->inspectorWidth(), 360);
    EXPECT_EQ(inspectorsMade, 1);
    EXPECT_TRUE(inspector->isVisible());
    // The queue indicator the hidden grid never measured is placed at the top centre of the shown grid.
    const auto *indicator = grid().findChild<AIQueueIndicator *>();
    ASSERT_NE(indicator, nullptr);
    EXPECT_NEAR(indicator->geometry().center().x(), grid().width() / 2, 1);
    EXPECT_GE(indicator->width(), 120);
    // The toolbar is laid out: its search field takes a click where it shows.
    ASSERT_TRUE(content().toolbarView().isVisible());
    QLineEdit &field = searchField();
    const QWidget &box = *field.parentWidget();
    EXPECT_EQ(window->childAt(inWindow(box, box.rect().center())), &field);
}

// ---- Empty states ----

TEST_F(BrowserWindowBehaviour, an_empty_library_offers_import_assets_which_opens_the_import_chooser) {
    const QString picture = root.filePath(QStringLiteral("picture.png"));
    QImage image(QSize(64, 48), QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    ASSERT_TRUE(image.save(picture));
    filesToImport = {QUrl::fromLocalFile(picture)};
    ASSERT_NO_FATAL_FAILURE(showWindow());
    ASSERT_TRUE(grid().isShowingEmptyState());
    EXPECT_EQ(grid().emptyStateTitle(), QStringLiteral("Your library is empty"));
    AppButton *button = grid().findChild<AppButton *>();
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isVisible());
    EXPECT_EQ(button->title(), QStringLiteral("Import assets"));

    click(*button);
    EXPECT_EQ(importChooserOpened, 1);
    ASSERT_TRUE(waitUntil([this] { return manager->assets.get().size() == 1; }));
    ASSERT_TRUE(waitUntil([this] {
        clock.advance(std::chrono::milliseconds(250));
        return content().filteredAssetIDs().size() == 1;
    })) << "the imported picture shows";

    // An empty collection other than "All" offers no import.
    split->showSidebarItem(SidebarItem::of(SidebarItem::Kind::favorites));
    ASSERT_NO_FATAL_FAILURE(reload());
    EXPECT_EQ(grid().emptyStateTitle(), QStringLiteral("No favorites yet"));
    EXPECT_FALSE(grid().isEmptyStateActionShown());
}

} // namespace
} // namespace tarvel::test
