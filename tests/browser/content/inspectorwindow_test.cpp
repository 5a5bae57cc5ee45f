// The inspector in the main window as the user meets it: at the window's smallest size every control lies
// inside the window and the pane, and from the keyboard alone Tab reaches each control in reading order and
// Space or Return does what the control says.

#include "browserwindowfixture.h"
#include "popoverrowlooks.h"

#include "browser/content/contenttoolbarview.h"
#include "browser/content/contentviewcontroller.h"
#include "browser/content/maintoolbar.h"
#include "browser/content/toolbarsearchbox.h"
#include "browser/content/thumbnailsizekey.h"
#include "browser/grid/assetthumbnailview.h"
#include "browser/inspector/addchipview.h"
#include "browser/inspector/inspectoractionsbar.h"
#include "browser/inspector/inspectoraitagssection.h"
#include "browser/inspector/inspectorfolderssection.h"
#include "browser/inspector/inforowview.h"
#include "browser/inspector/inspectorheaderview.h"
#include "browser/inspector/inspectorinfosection.h"
#include "browser/inspector/inspectorpickers.h"
#include "browser/inspector/inspectorpreviewview.h"
#include "browser/inspector/inspectortagssection.h"
#include "browser/inspector/inspectorviewcontroller.h"
#include "browser/inspector/navigationbadgeview.h"
#include "browser/inspector/paletteswatchview.h"
#include "browser/inspector/removablechipview.h"
#include "browser/popovers/itempickerpopover.h"
#include "browser/popovers/popoverrow.h"
#include "browser/popovers/popoversearchlist.h"
#include "design/appbutton.h"
#include "design/appearance.h"
#include "design/appiconbutton.h"
#include "library/assetlookup.h"
#include "shell/mainwindow.h"
#include "support/contextmenuwatch.h"
#include "support/keyboardwalk.h"
#include "support/pictureprobe.h"
#include "support/windowfit.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QProcess>
#include <QScopeGuard>
#include <QScrollArea>
#include <QSplitter>
#include <QTest>

#include <functional>

namespace tarvel::test {
namespace {

class InspectorWindowTest : public BrowserWindowTest {
public:
    // An asset that fills every section: a folder, a tag, a palette, a finished analysis and the page it came
    // from.
    void SetUp() override {
        BrowserWindowTest::SetUp();
        manager->createFolder(QStringLiteral("Clients"));
        folder = manager->folders.get().last();
        tag = manager->createTag(QStringLiteral("Checkout"), TagColor::orange);
        Asset added = addAsset(QStringLiteral("Checkout screen"), QSize(1440, 900));
        added.folderIDs = {folder.id};
        added.tagIDs = {tag.id};
        added.colorPalette = {QStringLiteral("#1E3A8A"), QStringLiteral("#F59E0B"), QStringLiteral("#10B981"),
                              QStringLiteral("#F3F4F6"), QStringLiteral("#111827")};
        added.aiCaption = QStringLiteral("A checkout page with a summary of the order");
        added.aiModelId = QStringLiteral("qwen3-vl-2b-q4");
        added.sourceURL = QUrl(QStringLiteral("https://dribbble.com/shots/checkout"));
        manager->updateAsset(added);
        asset = added;
        // As the application makes it: following the grid, its primary action handled by the content area.
        inspectorFactory = [this] {
            inspector = new InspectorViewController(services());
            inspector->followGridSelection(grid());
            inspector->setActionHandlers({[this](const Asset &shown) { explored.append(shown.id); },
                                          [this](const Asset &shown) { viewed.append(shown.id); }});
            return inspector;
        };
    }

    // The window at its smallest, the asset clicked in the grid and shown in the inspector, the window active.
    void showAtMinimumWithTheAssetSelected() {
        ASSERT_NO_FATAL_FAILURE(showWindow());
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        window->resize(MainWindow::minimumContentSize);
        ASSERT_TRUE(waitUntil([this] { return window->size() == MainWindow::minimumContentSize; }));
        ASSERT_NO_FATAL_FAILURE(reload());
        ASSERT_NE(inspector, nullptr);
        AssetThumbnailView *cell = grid().visibleViews().value(asset.id);
        ASSERT_NE(cell, nullptr);
        click(*cell);
        ASSERT_TRUE(waitUntil([this] { return inspector->currentAsset() && inspector->currentAsset()->id == asset.id; }));
        QCoreApplication::processEvents();
    }

    std::optional<Asset> libraryAsset() const { return assetWithID(manager->assets.get(), asset.id); }

    // The controls the inspector shows for the asset: every one that takes the keyboard (the notes field too),
    // and the swatches.
    QList<const QWidget *> shownControls() const {
        QList<const QWidget *> controls;
        for (const QWidget *widget : inspector->findChildren<QWidget *>()) {
            const bool isControl =
                widget->focusPolicy() != Qt::NoFocus || qobject_cast<const PaletteSwatchView *>(widget);
            if (isControl && widget->isVisible() && widget != &inspector->scrollView())
                controls.append(widget);
        }
        return controls;
    }

    int modelRequiredShown() const { return prompts.modelRequired; }
    const QList<QUrl> &openedPages() const { return desktop.openedPages; }
    // Grabs the window to shots/<name>-<light|dark>.png beside the test program, for a person to look at.
    void lookAt(const QString &name) {
        const QDir shots(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("shots")));
        QDir().mkpath(shots.path());
        const AppearanceMode mode = Appearance::shared().mode();
        for (const bool dark : {false, true}) {
            Appearance::shared().setMode(dark ? AppearanceMode::dark : AppearanceMode::light);
            QCoreApplication::processEvents();
            window->grab().save(shots.filePath(name + (dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png"))));
        }
        Appearance::shared().setMode(mode);
    }
    RemovableChipView *firstChip(ChipListSection &section) const { return section.chips().value(0); }

    Folder folder;
    Tag tag;
    Asset asset;
    InspectorViewController *inspector = nullptr; // owned by the window
    QList<Uuid> explored;
    QList<Uuid> viewed;
};

// ---- The preview's picture ----

// After a launch at the smallest zoom the cache holds only the grid's small copy of the picture: the
// inspector, shown the asset by a click on its cell, still shows it decoded for the pixels of its preview.
TEST_F(InspectorWindowTest, after_a_launch_at_the_smallest_zoom_the_preview_shows_the_picture_at_its_own_size) {
    defaults.set(thumbnailSizeKey, double(MainToolbar::minimumThumbnailSize));
    ASSERT_NO_FATAL_FAILURE(showWindow());
    window->resize(MainWindow::minimumContentSize);
    ASSERT_TRUE(waitUntil([this] { return window->size() == MainWindow::minimumContentSize; }));
    ASSERT_NO_FATAL_FAILURE(reload());
    AssetThumbnailView *cell = grid().visibleViews().value(asset.id);
    ASSERT_NE(cell, nullptr);
    ASSERT_TRUE(waitUntil([cell] { return !cell->image().isNull(); }));
    const int cellPicture = std::max(cell->image().width(), cell->image().height());
    ASSERT_LE(cellPicture, 192) << "the grid holds a small copy";

    click(*cell);
    ASSERT_TRUE(waitUntil([this] { return inspector->currentAsset() && inspector->currentAsset()->id == asset.id; }));
    const InspectorPreviewView &preview = inspector->previewView();
    ASSERT_TRUE(preview.isVisible());
    const auto longerSide = [](const QImage &image) { return std::max(image.width(), image.height()); };
    // The box's pixels, at most the thumbnail file's own 400.
    const int shown = int(std::max(preview.width(), preview.height()) * preview.devicePixelRatioF());
    const int needed = std::min(shown, 400);
    ASSERT_GT(needed, cellPicture);
    EXPECT_TRUE(waitUntil([&] { return longerSide(preview.thumbnail()) >= needed; }))
        << "the preview shows " << longerSide(preview.thumbnail()) << " pixels of the " << needed << " it needs";
    lookAt(QStringLiteral("inspector-preview-smallest-zoom"));
}

// The preview's picture covers the pixels of its box: the box's longer side in pixels, at most the thumbnail
// file's own 400.
bool previewCoversItsBox(const InspectorPreviewView &preview) {
    const int shown = int(std::max(preview.width(), preview.height()) * preview.devicePixelRatioF());
    return std::max(preview.thumbnail().width(), preview.thumbnail().height()) >= std::min(shown, 400);
}

// Dragging the divider widens the inspector past the pixels its preview was decoded for: the preview asks
// for its picture again, at the new size.
TEST_F(InspectorWindowTest, a_preview_box_grown_past_its_picture_asks_again) {
    ASSERT_NO_FATAL_FAILURE(showAtMinimumWithTheAssetSelected());
    const InspectorPreviewView &preview = inspector->previewView();
    ASSERT_TRUE(waitUntil([&] { return previewCoversItsBox(preview); }));
    const int before = std::max(preview.thumbnail().width(), preview.thumbnail().height());
    ASSERT_LT(before, 400) << "the box at the smallest window is smaller than the thumbnail file";

    window->resize(1400, 800);
    ASSERT_TRUE(waitUntil([this] { return window->size() == QSize(1400, 800); }));
    QSplitter &divider = split->splitView();
    const int total = divider.sizes().value(0) + divider.sizes().value(1);
    divider.setSizes({total - ContentSplitViewController::inspectorMaximumWidth,
                      ContentSplitViewController::inspectorMaximumWidth});
    QCoreApplication::processEvents();
    ASSERT_GT(preview.width(), before) << "the box grew past its picture";

    EXPECT_TRUE(waitUntil([&] { return previewCoversItsBox(preview); }))
        << "the preview stays at " << std::max(preview.thumbnail().width(), preview.thumbnail().height())
        << " pixels in a box " << preview.width() << " wide";
}

// On a screen of two pixels to the point the preview's picture has the box's pixels, not its points. Every
// other test runs at one pixel to the point: this one runs itself again in a program of its own, at two.
TEST_F(InspectorWindowTest, the_preview_is_sharp_at_pixel_ratio_2) {
    if (!qEnvironmentVariableIsSet("TARVEL_TEST_AT_PIXEL_RATIO_2")) {
        QProcess run;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
        environment.insert(QStringLiteral("TARVEL_TEST_AT_PIXEL_RATIO_2"), QStringLiteral("1"));
        run.setProcessEnvironment(environment);
        run.setProcessChannelMode(QProcess::MergedChannels);
        const ::testing::TestInfo *self = ::testing::UnitTest::GetInstance()->current_test_info();
        run.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--gtest_filter=%1.%2").arg(self->test_suite_name(), self->name())});
        ASSERT_TRUE(run.waitForFinished(120'000));
        const QString output = QString::fromUtf8(run.readAll());
        EXPECT_EQ(run.exitCode(), 0) << output.toStdString();
        EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
        return;
    }
    ASSERT_NO_FATAL_FAILURE(showAtMinimumWithTheAssetSelected());
    const InspectorPreviewView &preview = inspector->previewView();
    ASSERT_EQ(preview.devicePixelRatioF(), 2);
    ASSERT_LT(std::max(preview.width(), preview.height()), 400)
        << "the box's points fit in the thumbnail file";
    EXPECT_TRUE(waitUntil([&] { return previewCoversItsBox(preview); }))
        << "the preview shows " << std::max(preview.thumbnail().width(), preview.thumbnail().height())
        << " pixels in a box " << preview.width() << " points wide";
}

// ---- Following the grid's selection ----

// Select All from the window's menu, then a search that leaves two of the selected assets in the grid: the
// grid shows those two selected, and the inspector shows one of them, "1/2". It kept the asset it showed
// before the search, counted among everything selected ("1/6"), though the grid no longer showed it.
TEST_F(InspectorWindowTest, after_select_all_a_narrowing_search_leaves_the_inspector_on_the_selection_the_grid_shows) {
    for (const char *name : {"wireframe", "poster spring", "mood board", "poster autumn", "logo sketch"})
        addAsset(QString::fromLatin1(name), QSize(240, 160));
    ASSERT_NO_FATAL_FAILURE(showWindow());
    ASSERT_NE(inspector, nullptr);
    AssetThumbnailView *cell = grid().visibleViews().value(asset.id);
    ASSERT_NE(cell, nullptr);
    click(*cell); // the grid takes the keyboard
    press(QKeySequence::SelectAll);
    ASSERT_EQ(grid().selectedAssetIDs().size(), 6);
    ASSERT_TRUE(waitUntil([this] { return inspector->previewView().navigationBadge() &&
                                          inspector->previewView().navigationBadge()->text() == QStringLiteral("1/6"); }));

    ContentToolbarView &toolbar = content().toolbarView();
    QLineEdit &search = (toolbar.useGlassControls() ? toolbar.glassSearchBox() : toolbar.searchBox()).field();
    click(search);
    QTest::keyClicks(&search, QStringLiteral("poster"));
    ASSERT_NO_FATAL_FAILURE(reload());

    ASSERT_EQ(grid().shownAssets().size(), 2);
    ASSERT_EQ(grid().selectedAssetIDs().size(), 2) << "the grid shows its two selected";
    ASSERT_TRUE(inspector->currentAsset());
    EXPECT_TRUE(grid().selectedAssetIDs().contains(inspector->currentAsset()->id))
        << "the inspector shows " << inspector->currentAsset()->name.toStdString();
    const NavigationBadgeView *badge = inspector->previewView().navigationBadge();
    ASSERT_NE(badge, nullptr);
    EXPECT_EQ(badge->text().toStdString(), "1/2");
}

// ---- At the smallest window ----

// A folder or tag named at length gets a chip no wider than its row: the name cut at its end with an
// ellipsis, the remove button inside the chip, the chip its usual height.
TEST_F(InspectorWindowTest, a_long_folder_or_tag_name_ends_in_an_ellipsis_inside_its_chip) {
    const QString longName = QStringLiteral("Onboarding flows seen in every product we keep as reference in chips");
    manager->renameFolder(folder.id, longName);
    manager->renameTag(tag.id, longName);
    ASSERT_NO_FATAL_FAILURE(showAtMinimumWithTheAssetSelected());
    for (ChipListSection *section : {static_cast<ChipListSection *>(&inspector->foldersSection()),
                                     static_cast<ChipListSection *>(&inspector->tagsSection())}) {
        RemovableChipView *chip = firstChip(*section);
        ASSERT_NE(chip, nullptr);
        EXPECT_EQ(chip->name(), longName);
        const QWidget &row = *chip->parentWidget();
        EXPECT_LE(chip->geometry().right(), row.width() - 1) << "the chip runs past its row";
        const QRect button(chip->removeButton().mapTo(chip, QPoint()), chip->removeButton().size());
        EXPECT_TRUE(chip->rect().contains(button)) << "the remove button lies outside the chip";
        const QWidget *pane = inspector->scrollView().viewport();
        EXPECT_TRUE(pane->rect().contains(QRect(chip->removeButton().mapTo(pane, QPoint()), button.size())))
            << "the remove button is cut off by the pane";
        EXPECT_EQ(chip->height(), RemovableChipView::chipHeight);
        const QString shown = chip->shownName();
        EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
        EXPECT_TRUE(longName.startsWith(shown.chopped(1))) << shown.toStdString();
    }
    saveScreenshot(window->grab().toImage(), QStringLiteral("inspector-long-chips"));
}

// A name that fits its row shows whole in its chip, in either look: the ellipsis is for names longer than the
// row. Short names of every width, as tags and as folders of the one asset.
TEST_F(InspectorWindowTest, a_name_that_fits_its_row_shows_whole_in_its_chip) {
    const QStringList names = {"Mood", "Inspiration", "UI", "Checkout", "Web", "Typography", "Dark mode", "Icons",
                               "Empty states", "iOS", "Forms", "Login", "Pricing", "Maps", "Charts", "Settings"};
    Asset tagged = *libraryAsset();
    for (const QString &name : names) {
        tagged.tagIDs.append(manager->createTag(name, TagColor::blue).id);
        manager->createFolder(name);
        tagged.folderIDs.append(manager->folders.get().last().id);
    }
    manager->updateAsset(tagged);
    ASSERT_NO_FATAL_FAILURE(showAtMinimumWithTheAssetSelected());
    const AppearanceMode original = Appearance::shared().mode();
    for (const AppearanceMode mode : {AppearanceMode::light, AppearanceMode::dark}) {
        Appearance::shared().setMode(mode);
        QCoreApplication::processEvents();
        for (ChipListSection *section : {static_cast<ChipListSection *>(&inspector->foldersSection()),
                                         static_cast<ChipListSection *>(&inspector->tagsSection())}) {
            for (RemovableChipView *chip : section->chips()) {
                if (!names.contains(chip->name()))
                    continue;
                EXPECT_EQ(chip->shownName(), chip->name()) << (mode == AppearanceMode::dark ? "dark" : "light");
                EXPECT_LE(chip->geometry().right(), chip->parentWidget()->width() - 1);
            }
        }
    }
    Appearance::shared().setMode(original);
    lookAt(QStringLiteral("inspector-short-chips"));
}

// The inspector's menus open from the keyboard too: Shift+F10 or the Menu key on the source row, or on a
// control of the analysis section, opens the menu a secondary click there opens, over that control, with its
// first item highlighted; Esc gives the focus back.
TEST_F(InspectorWindowTest, the_menu_keys_open_the_source_and_analysis_menus_over_the_focused_control) {
    ASSERT_NO_FATAL_FAILURE(showAtMinimumWithTheAssetSelected());
    struct Case {
        QWidget *control;
        QKeySequence keys;
        QStringList menu;
    };
    for (const Case &c : {Case{&inspector->infoSection().sourceRow(), QKeySequence(Qt::SHIFT | Qt::Key_F10),
                               {"Open Source", "Copy Source URL"}},
                          Case{&inspector->aiTagsSection().actionButton(), QKeySequence(Qt::Key_Menu),
                               {"Refresh AI Analysis", "-", "Clear AI Data"}}}) {
        SCOPED_TRACE(c.menu.first().toStdString());
        // Reached as the user reaches it, which scrolls it into view. The offscreen platform does not
        // make the window active again after the last case's menu, as a desktop does.
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(tabTo(c.control));
        ContextMenuWatch watch;
        press(c.keys);
        ASSERT_TRUE(waitUntil([&watch] { return !watch.seen().isEmpty(); }));
        const SeenMenu &seen = watch.seen().first();
        EXPECT_EQ(seen.items, c.menu);
        EXPECT_EQ(seen.highlighted, c.menu.first());
        // At the control, wherever the screen's edge turns the menu.
        const QRect control(c.control->mapToGlobal(QPoint()), c.control->size());
        EXPECT_TRUE(seen.geometry.intersects(control)) << "the menu opens away from the control";
        EXPECT_TRUE(seen.closedByEscape);
        EXPECT_TRUE(waitUntil([this, &c] { return window->focusWidget() == c.control; }));
    }
}

TEST_F(InspectorWindowTest, at_the_smallest_window_every_control_lies_inside_the_window_and_the_pane) {
    ASSERT_NO_FATAL_FAILURE(showAtMinimumWithTheAssetSelected());
    const QList<const QWidget *> controls = shownControls();
    ASSERT_GE(controls.size(), 10) << "the rename, primary, favourite, copy, chip and section buttons and the swatches";
    const QWidget &pane = *split->inspectorView().parentWidget();
    const QRect paneRect(pane.mapTo(window.get(), QPoint(0, 0)), pane.size());
    const QWidget &viewport = *inspector->scrollView().viewport();
    for (const QWidget *control : controls) {
        const QString name = control->toolTip().isEmpty() ? QString::fromLatin1(control->metaObject()->className())
                                                          : control->toolTip();
        SCOPED_TRACE(name.toStdString());
        // A control below the fold is scrolled to first, wholly, as Tab scrolls to it.
        const QPoint centre = control->mapTo(inspector->scrollView().widget(), control->rect().center());
        inspector->scrollView().ensureVisible(centre.x(), centre.y(), control->width() / 2 + 1, control->height() / 2 + 1);
        QCoreApplication::processEvents();
        EXPECT_TRUE(controlsOutsideWindow(*window, {control}).isEmpty())
            << controlsOutsideWindow(*window, {control}).join(QStringLiteral(", ")).toStdString();
        const QRect rect(control->mapTo(window.get(), QPoint(0, 0)), control->size());
        EXPECT_TRUE(paneRect.contains(rect)) << "outside the inspector's pane";
        const QRect viewportRect(viewport.mapTo(window.get(), QPoint(0, 0)), viewport.size());
        EXPECT_TRUE(viewportRect.contains(rect)) << "clipped by the inspector's column";
    }
    inspector->scrollView().ensureVisible(0, 0);
    lookAt(QStringLiteral("inspector-800x600"));
}

// ---- From the keyboard ----

// One control of the inspector: how to find it, the key pressed on it and what must follow.
struct KeyRow {
    const char *label;
    std::function<QWidget *(InspectorWindowTest &)> control;
    Qt::Key key;
    std::function<bool(InspectorWindowTest &)> done;
};

// The inspector's controls in reading order. The notes are left out: Tab passes them by until they are
// clicked into, so that the keyboard is never caught in a text field by Tab.
const std::vector<KeyRow> &keyRows() {
    using T = InspectorWindowTest;
    static const std::vector<KeyRow> rows{
        {"rename_button", [](T &t) -> QWidget * { return &t.inspector->headerView().actionButton(); }, Qt::Key_Space,
         [](T &t) { return t.inspector->headerView().isEditingName(); }},
        {"explore_similar", [](T &t) -> QWidget * { return &t.inspector->actionsBar().primaryButton(); },
         Qt::Key_Return, [](T &t) { return t.explored == QList<Uuid>{t.asset.id}; }},
        {"favorite", [](T &t) -> QWidget * { return &t.inspector->actionsBar().favoriteButton(); }, Qt::Key_Space,
         [](T &t) { return t.libraryAsset() && t.libraryAsset()->isFavorite; }},
        {"copy", [](T &t) -> QWidget * { return &t.inspector->actionsBar().copyButton(); }, Qt::Key_Return,
         [](T &t) { return t.inspector->actionsBar().isShowingCopySuccess(); }},
        {"folder_chip_remove",
         [](T &t) -> QWidget * {
             RemovableChipView *chip = t.firstChip(t.inspector->foldersSection());
             return chip ? &chip->removeButton() : nullptr;
         },
         Qt::Key_Space, [](T &t) { return t.libraryAsset() && t.libraryAsset()->folderIDs.isEmpty(); }},
        {"folders_add_chip", [](T &t) -> QWidget * { return t.inspector->foldersSection().addButton(); },
         Qt::Key_Space,
         [](T &t) { return t.inspector->pickers().folderPicker() && t.inspector->pickers().folderPicker()->isShown(); }},
        {"tag_chip_remove",
         [](T &t) -> QWidget * {
             RemovableChipView *chip = t.firstChip(t.inspector->tagsSection());
             return chip ? &chip->removeButton() : nullptr;
         },
         Qt::Key_Return, [](T &t) { return t.libraryAsset() && t.libraryAsset()->tagIDs.isEmpty(); }},
        {"tags_add_chip", [](T &t) -> QWidget * { return t.inspector->tagsSection().addButton(); }, Qt::Key_Return,
         [](T &t) { return t.inspector->pickers().tagPicker() && t.inspector->pickers().tagPicker()->isShown(); }},
        {"ai_regenerate", [](T &t) -> QWidget * { return &t.inspector->aiTagsSection().actionButton(); },
         Qt::Key_Space, [](T &t) { return t.modelRequiredShown() == 1; }},
        {"ai_chevron", [](T &t) -> QWidget * { return &t.inspector->aiTagsSection().chevronButton(); }, Qt::Key_Space,
         [](T &t) { return !t.inspector->aiTagsSection().isExpanded(); }},
        {"info_chevron", [](T &t) -> QWidget * { return &t.inspector->infoSection().chevronButton(); },
         Qt::Key_Return, [](T &t) { return !t.inspector->infoSection().isExpanded(); }},
        {"source_link", [](T &t) -> QWidget * { return &t.inspector->infoSection().sourceRow(); }, Qt::Key_Space,
         [](T &t) { return t.openedPages() == QList<QUrl>{t.asset.sourceURL.toOptional().value()}; }},
    };
    return rows;
}

TEST_F(InspectorWindowTest, tab_reaches_each_control_and_its_key_works_it) {
    ASSERT_NO_FATAL_FAILURE(showAtMinimumWithTheAssetSelected());
    // From the last: a section shut by its chevron then hides no control still to be tried.
    for (auto it = keyRows().rbegin(); it != keyRows().rend(); ++it) {
        const KeyRow &row = *it;
        SCOPED_TRACE(row.label);
        QWidget *control = row.control(*this);
        ASSERT_NE(control, nullptr);
        ASSERT_TRUE(tabTo(control)) << "Tab never reaches it";
        EXPECT_TRUE(showsFocusRing(control)) << "the ring marks where Tab went";
        const QRect rect(control->mapTo(window.get(), QPoint(0, 0)), control->size());
        EXPECT_TRUE(window->rect().contains(rect)) << "the focused control is scrolled into sight";
        if (row.label == std::string("source_link") || row.label == std::string("tags_add_chip"))
            lookAt(QStringLiteral("inspector-keyboard-") + QString::fromLatin1(row.label));
        pressOnFocus(row.key);
        EXPECT_TRUE(waitUntil([&] { return row.done(*this); })) << "the key did nothing";
        // Back to where the walk goes on: pickers and the name field closed with Esc.
        const auto isOpen = [](const ItemPickerPopover *picker) { return picker && picker->isShown(); };
        if (isOpen(inspector->pickers().tagPicker()) || isOpen(inspector->pickers().folderPicker()) ||
            inspector->headerView().isEditingName())
            pressOnFocus(Qt::Key_Escape);
        QCoreApplication::processEvents();
    }
}

// A rename from the keyboard alone: Space on the button opens the name, Return saves the typed one, and the
// keyboard stays on the button, where Tab goes on to the next control.
TEST_F(InspectorWindowTest, a_rename_from_the_keyboard_saves_with_return_and_tab_goes_on_from_the_header) {
    ASSERT_NO_FATAL_FAILURE(showAtMinimumWithTheAssetSelected());
    AppIconButton &renameButton = inspector->headerView().actionButton();
    ASSERT_TRUE(tabTo(&renameButton));
    pressOnFocus(Qt::Key_Space);
    ASSERT_EQ(QApplication::focusWidget(), static_cast<QWidget *>(&inspector->headerView().titleField()));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Checkout v2"));
    pressOnFocus(Qt::Key_Return);
    EXPECT_TRUE(waitUntil([this] { return libraryAsset() && libraryAsset()->nameWithoutExtension() == "Checkout v2"; }));
    EXPECT_FALSE(inspector->headerView().isEditingName());
    EXPECT_EQ(QApplication::focusWidget(), static_cast<QWidget *>(&renameButton));
    pressOnFocus(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), static_cast<QWidget *>(&inspector->actionsBar().primaryButton()));
}

TEST_F(InspectorWindowTest, tab_walks_the_inspector_in_reading_order) {
    ASSERT_NO_FATAL_FAILURE(showAtMinimumWithTheAssetSelected());
    const QList<QWidget *> cycle = tabCycleFrom(keyRows().front().control(*this));
    ASSERT_FALSE(cycle.isEmpty()) << "Tab never enters the inspector";
    QList<QWidget *> controls;
    for (const KeyRow &row : keyRows())
        controls.append(row.control(*this));
    for (QWidget *stop : cycle) {
        if (inspector->isAncestorOf(stop)) {
            EXPECT_TRUE(controls.contains(stop)) << stop->metaObject()->className() << " is a stop that is no control";
        }
    }
    qsizetype previous = -1;
    for (const KeyRow &row : keyRows()) {
        const qsizetype index = cycle.indexOf(row.control(*this));
        EXPECT_GT(index, previous) << row.label << " is out of reading order or never reached";
        previous = std::max(previous, index);
    }
}

// ---- The pickers from the keyboard ----

// One of the inspector's pickers, and the item the shown asset has of its kind from the set-up.
struct PickerKind {
    const char *label;
    bool tags;
    QString existing;
};

void PrintTo(const PickerKind &kind, std::ostream *out) { *out << kind.label; }

class PickerKeys : public InspectorWindowTest, public testing::WithParamInterface<PickerKind> {
protected:
    ChipListSection &section() const {
        return GetParam().tags ? static_cast<ChipListSection &>(inspector->tagsSection()) : inspector->foldersSection();
    }
    ItemPickerPopover *picker() const {
        return GetParam().tags ? inspector->pickers().tagPicker() : inspector->pickers().folderPicker();
    }
    // Tab to the "+", and Return on it: the picker opens with the keyboard in its search field.
    void openPickerByKeyboard(ItemPickerPopover *&shown) {
        ASSERT_TRUE(tabTo(section().addButton()));
        pressOnFocus(Qt::Key_Return);
        shown = picker();
        ASSERT_TRUE(shown && shown->isShown());
        ASSERT_EQ(QApplication::focusWidget(), &shown->list().searchField());
    }
    // The names of the tags (folders) the asset has now, sorted.
    QStringList namesOfAsset() const {
        QStringList names;
        const Asset saved = *libraryAsset();
        if (GetParam().tags) {
            for (const Tag &each : manager->tags.get())
                if (saved.tagIDs.contains(each.id))
                    names << each.name;
        } else {
            for (const Folder &each : manager->folders.get())
                if (saved.folderIDs.contains(each.id))
                    names << each.name;
        }
        names.sort();
        return names;
    }
};

// Return on "+" opens the picker with the keyboard in its search; the typed name and Return create and
// assign; Down moves the highlight onto the first row and Return unticks it; Esc closes the picker and
// the keyboard is back on the "+", from where Tab goes on through the inspector.
TEST_P(PickerKeys, return_creates_or_toggles_the_highlighted_row_and_escape_returns_to_the_add_button) {
    const PickerKind &kind = GetParam();
    ASSERT_NO_FATAL_FAILURE(showAtMinimumWithTheAssetSelected());
    ItemPickerPopover *shown = nullptr;
    ASSERT_NO_FATAL_FAILURE(openPickerByKeyboard(shown));
    QLineEdit &search = shown->list().searchField();

    // The only row is "Create": Down highlights it, and Return creates and assigns.
    QTest::keyClicks(&search, QStringLiteral("Urgent"));
    pressOnFocus(Qt::Key_Down);
    ASSERT_EQ(shown->list().rows().size(), 1);
    EXPECT_TRUE(shown->list().rows().first()->showsFocusRing());
    lookAt(QStringLiteral("inspector-picker-create-") + QString::fromLatin1(kind.label));
    pressOnFocus(Qt::Key_Return);
    EXPECT_EQ(namesOfAsset(), (QStringList{kind.existing, QStringLiteral("Urgent")}));
    EXPECT_EQ(search.text(), QString()) << "the field is emptied for the next name";
    EXPECT_EQ(QApplication::focusWidget(), &search);

    // The rows now: the existing item, then "Urgent". Down lands on the first, Down and Up come back to it.
    pressOnFocus(Qt::Key_Down);
    EXPECT_EQ(shown->list().highlightedRow(), 0);
    ASSERT_FALSE(shown->list().rows().isEmpty());
    EXPECT_TRUE(shown->list().rows().first()->showsFocusRing());
    lookAt(QStringLiteral("inspector-picker-row-") + QString::fromLatin1(kind.label));
    pressOnFocus(Qt::Key_Down);
    pressOnFocus(Qt::Key_Up);
    pressOnFocus(Qt::Key_Return);
    EXPECT_EQ(namesOfAsset(), QStringList{QStringLiteral("Urgent")});
    EXPECT_TRUE(shown->isShown()) << "the picker stays open for more";

    pressOnFocus(Qt::Key_Escape);
    EXPECT_FALSE(shown->isShown());
    EXPECT_EQ(QApplication::focusWidget(), section().addButton()) << "the keyboard is back on the \"+\"";
    pressOnFocus(Qt::Key_Tab);
    EXPECT_TRUE(inspector->isAncestorOf(QApplication::focusWidget())) << "Tab goes on in the inspector";
}

// A part of a listed name and Return take the listed item: "Mood" typed with a folder "Moods" made a new
// folder "Mood". The first match is ringed as the name is typed; "Create" waits for the keyboard to move to
// it, or for a name that lists nothing else.
TEST_P(PickerKeys, return_on_part_of_a_listed_name_takes_that_item_and_creates_none) {
    const PickerKind &kind = GetParam();
    if (kind.tags)
        manager->createTag(QStringLiteral("Moods"), TagColor::red);
    else
        manager->createFolder(QStringLiteral("Moods"));
    const auto itemCount = [this, &kind] {
        return kind.tags ? manager->tags.get().size() : manager->folders.get().size();
    };
    const qsizetype itemsBefore = itemCount();
    ASSERT_NO_FATAL_FAILURE(showAtMinimumWithTheAssetSelected());
    ItemPickerPopover *shown = nullptr;
    ASSERT_NO_FATAL_FAILURE(openPickerByKeyboard(shown));
    QLineEdit &search = shown->list().searchField();

    QTest::keyClicks(&search, QStringLiteral("Mood"));
    const QList<PopoverRow *> rows = shown->list().rows();
    ASSERT_EQ(rows.size(), 2) << "\"Moods\", then \"Create\"";
    EXPECT_TRUE(rows[0]->showsFocusRing()) << "the keyboard's row is the match";
    EXPECT_FALSE(rows[1]->showsFocusRing());
    lookAt(QStringLiteral("inspector-picker-typed-match-") + QString::fromLatin1(kind.label));
    pressOnFocus(Qt::Key_Return);
    EXPECT_EQ(namesOfAsset(), (QStringList{kind.existing, QStringLiteral("Moods")}));
    EXPECT_EQ(itemCount(), itemsBefore) << "nothing was created";
    pressOnFocus(Qt::Key_Escape);
}

// With the keyboard's highlight on one row and the pointer over another, the two look apart: the
// highlight draws the focus ring, the pointer's row is filled.
TEST_P(PickerKeys, the_highlighted_row_and_the_row_under_the_pointer_look_apart) {
    const PickerKind &kind = GetParam();
    if (kind.tags)
        manager->createTag(QStringLiteral("Urgent"), TagColor::red);
    else
        manager->createFolder(QStringLiteral("Urgent"));
    Appearance::shared().setStylesApplication(true);
    const auto restore = qScopeGuard([] {
        Appearance::shared().setMode(AppearanceMode::light);
        Appearance::shared().setStylesApplication(false);
    });
    ASSERT_NO_FATAL_FAILURE(showAtMinimumWithTheAssetSelected());
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        Appearance::shared().setMode(dark ? AppearanceMode::dark : AppearanceMode::light);
        ASSERT_TRUE(tabTo(section().addButton()));
        pressOnFocus(Qt::Key_Return);
        ItemPickerPopover *shown = picker();
        ASSERT_TRUE(shown && shown->isShown());
        pressOnFocus(Qt::Key_Down);
        const QList<PopoverRow *> rows = shown->list().rows();
        ASSERT_EQ(rows.size(), 2);
        ASSERT_EQ(shown->list().highlightedRow(), 0);
        ASSERT_TRUE(movePointerOnto(*window, grid(), *rows[1])) << "the pointer never reached the row";
        EXPECT_TRUE(keyboardAndPointerRowsLookApart(*window, *rows[0], *rows[1]));
        saveScreenshot(window->grab().toImage(),
                       QStringLiteral("inspector-picker-keyboard-and-pointer-%1-%2")
                           .arg(QString::fromLatin1(kind.label), dark ? "dark" : "light"));
        pressOnFocus(Qt::Key_Escape);
        ASSERT_FALSE(shown->isShown());
    }
}

INSTANTIATE_TEST_SUITE_P(Pickers, PickerKeys,
                         testing::Values(PickerKind{"tags", true, QStringLiteral("Checkout")},
                                         PickerKind{"folders", false, QStringLiteral("Clients")}),
                         [](const testing::TestParamInfo<PickerKind> &info) { return std::string(info.param.label); });

} // namespace
} // namespace tarvel::test
