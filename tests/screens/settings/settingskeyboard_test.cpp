// The settings panel from the keyboard alone, on the panel as the window shows it: per tab, the controls that
// Tab reaches, in reading order, with the ring on the one reached, and what Space, Return or an arrow does
// there. And no ring where the user did not go with the keyboard.

#include "screens/settings/aisettingsfixture.h"

#include "design/appiconbutton.h"
#include "design/paintedbutton.h"
#include "design/tarvelbutton.h"
#include "design/tokenslider.h"
#include "screens/settings/embeddingsrow.h"
#include "screens/settings/generalsettingstab.h"
#include "screens/settings/importsettingscard.h"
#include "screens/settings/libraryrow.h"
#include "screens/settings/librarysettingstab.h"
#include "screens/settings/modelcard.h"
#include "screens/settings/settingsaccentcolorrow.h"
#include "screens/settings/settingspickerrow.h"
#include "screens/settings/settingsswitch.h"
#include "screens/settings/settingstabbutton.h"
#include "screens/settings/settingstogglerow.h"
#include "screens/settings/taggingrow.h"
#include "screens/settings/thumbnailqualitysettingsrow.h"
#include "screens/settings/visionmodelcontroller.h"
#include "shell/modalcard.h"
#include "shell/modaloverlay.h"
#include "shell/modalstack.h"
#include "support/keyboardwalk.h"
#include "support/sampleasset.h"
#include "support/qtprinters.h"

#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace tarvel;
using namespace tarvel::test;

namespace {

class SettingsKeyboardTest;

// One control of a tab: how to find it, the key the user presses on it and what must follow.
struct KeyRow {
    const char *label;
    SettingsTab tab;
    std::function<QWidget *(SettingsKeyboardTest &)> control;
    Qt::Key key;
    std::function<bool(SettingsKeyboardTest &)> done;
};

class SettingsKeyboardTest : public AISettingsScreenTest {
public:
    // What the rows of the table below look at.
    using AISettingsScreenTest::appSettings;
    using AISettingsScreenTest::folderChooserRuns;
    using AISettingsScreenTest::libraryRequests;
    using AISettingsScreenTest::manager;
    using AISettingsScreenTest::screen;
    using AISettingsScreenTest::shownFolders;

    // Opens the panel on `tab` as a user finds it: a library open with AI tagging and optimising on.
    SettingsModal &open(SettingsTab tab) {
        panel->tearDown();
        if (tab == SettingsTab::ai) {
            AISettingsTab &page = openAITab();
            EXPECT_TRUE(settleUntil([&] { return page.visionModels().state().isServerBinaryAvailable; }));
            return *screen();
        }
        return openSettings(tab);
    }

    template <typename Page> Page &shownPage() { return *page<Page>(); }

    void SetUp() override {
        AISettingsScreenTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(openLibrary(QStringLiteral("Keys")));
        ASSERT_TRUE(manager->updateLibrarySettings([&] {
            LibrarySettings settings = manager->librarySettings.get();
            settings.enableAITagging = true;
            settings.autoOptimizeOnImport = true;
            return settings;
        }()).ok());
        serveVisionModel(smallVisionModel, /*stall*/ true);
    }
};

QWidget *accentSwatch(SettingsKeyboardTest &test, AppAccentColor accent) {
    for (QWidget *swatch : test.shownPage<GeneralSettingsTab>().accentColorRow()->swatches())
        if (swatch->accessibleName() == appAccentColorRawValues.text(accent))
            return swatch;
    return nullptr;
}

ThumbnailQualitySettingsRow *chosenQualityRow(SettingsKeyboardTest &test) {
    for (ThumbnailQualitySettingsRow *row : test.shownPage<LibrarySettingsTab>().qualityRows())
        if (row->isSelected())
            return row;
    return nullptr;
}

LibraryRow *firstLibraryRow(SettingsKeyboardTest &test) {
    const QList<LibraryRow *> rows = test.shownPage<LibrarySettingsTab>().rows();
    return rows.isEmpty() ? nullptr : rows.first();
}

// The rows of each tab in reading order.
const std::vector<KeyRow> &keyRows() {
    using T = SettingsKeyboardTest;
    static const std::vector<KeyRow> rows{
        {"library_tab_button", SettingsTab::general,
         [](T &t) -> QWidget * { return t.screen()->tabButton(SettingsTab::library); }, Qt::Key_Space,
         [](T &t) { return t.screen()->selectedTab() == SettingsTab::library; }},
        {"color_scheme_picker", SettingsTab::general,
         [](T &t) -> QWidget * { return t.shownPage<GeneralSettingsTab>().colorSchemeRow()->control(); },
         Qt::Key_Return, [](T &t) { return t.shownPage<GeneralSettingsTab>().colorSchemeRow()->menu()->isVisible(); }},
        {"accent_swatch_arrow", SettingsTab::general,
         [](T &t) { return accentSwatch(t, AppAccentColor::defaultColor); }, Qt::Key_Right,
         [](T &t) {
             return QApplication::focusWidget() ==
                    t.shownPage<GeneralSettingsTab>().accentColorRow()->swatches().value(1);
         }},
        {"item_counts_switch", SettingsTab::general,
         [](T &t) -> QWidget * { return t.shownPage<GeneralSettingsTab>().itemCountsRow()->switchControl(); },
         Qt::Key_Space, [](T &t) { return !t.appSettings->showSidebarCounts.get(); }},
        // A library row's buttons read right after New and Import, above the thumbnail and import cards.
        {"new_library_button", SettingsTab::library,
         [](T &t) -> QWidget * { return t.shownPage<LibrarySettingsTab>().newButton(); }, Qt::Key_Space,
         [](T &t) { return t.libraryRequests.contains(QStringLiteral("create")); }},
        {"import_library_button", SettingsTab::library,
         [](T &t) -> QWidget * { return t.shownPage<LibrarySettingsTab>().importButton(); }, Qt::Key_Return,
         [](T &t) { return t.folderChooserRuns == 1; }},
        {"library_folder_button", SettingsTab::library,
         [](T &t) -> QWidget * { return firstLibraryRow(t) ? firstLibraryRow(t)->folderButton() : nullptr; },
         Qt::Key_Space, [](T &t) { return t.shownFolders.size() == 1; }},
        {"library_menu_button", SettingsTab::library,
         [](T &t) -> QWidget * { return firstLibraryRow(t) ? firstLibraryRow(t)->menuButton() : nullptr; },
         Qt::Key_Return, [](T &t) { return firstLibraryRow(t)->menu()->isVisible(); }},
        {"thumbnail_quality_row_arrow", SettingsTab::library,
         [](T &t) { return chosenQualityRow(t); }, Qt::Key_Down,
         [](T &t) {
             const QList<ThumbnailQualitySettingsRow *> rows = t.shownPage<LibrarySettingsTab>().qualityRows();
             return QApplication::focusWidget() == rows.value(rows.indexOf(chosenQualityRow(t)) + 1);
         }},
        {"import_quality_slider", SettingsTab::library,
         [](T &t) -> QWidget * { return t.shownPage<LibrarySettingsTab>().importCard()->qualitySlider(); },
         Qt::Key_Right,
         [](T &t) {
             return t.manager->librarySettings.get().optimizationQuality > LibrarySettings{}.optimizationQuality;
         }},
        {"vision_model_card", SettingsTab::ai,
         [](T &t) -> QWidget * { return t.shownPage<AISettingsTab>().visionCards().value(0); }, Qt::Key_Space,
         [](T &t) { return t.shownPage<AISettingsTab>().visionCards()[0]->inputs().isDownloading; }},
        // The download the card's Space started is cancelled from its trailing button.
        {"vision_model_cancel_button", SettingsTab::ai,
         [](T &t) -> QWidget * { return t.shownPage<AISettingsTab>().visionCards().value(0)->trailingButton(); },
         Qt::Key_Return, [](T &t) { return !t.shownPage<AISettingsTab>().visionCards()[0]->inputs().isDownloading; }},
    };
    return rows;
}

TEST_F(SettingsKeyboardTest, tab_reaches_each_control_in_reading_order_and_its_key_works_it) {
    for (const KeyRow &row : keyRows()) {
        SCOPED_TRACE(row.label);
        open(row.tab);
        QWidget *control = row.control(*this);
        ASSERT_NE(control, nullptr);
        ASSERT_TRUE(tabTo(control)) << "Tab never reaches it";
        EXPECT_TRUE(showsFocusRing(control)) << "the ring marks where Tab went";
        EXPECT_EQ(ringedControls(window.get()), QList<QWidget *>{control}) << "one ring at a time";
        pressOnFocus(row.key);
        EXPECT_TRUE(settleUntil([&] { return row.done(*this); })) << "the key did nothing";
        for (QMenu *menu : window->findChildren<QMenu *>())
            menu->close();
    }
}

TEST_F(SettingsKeyboardTest, each_tab_is_walked_in_reading_order) {
    for (const SettingsTab tab : {SettingsTab::general, SettingsTab::library, SettingsTab::ai}) {
        SCOPED_TRACE(settingsTabTitles.text(tab).toStdString());
        open(tab);
        QList<QWidget *> controls;
        for (const KeyRow &row : keyRows())
            if (row.tab == tab)
                controls.append(row.control(*this));
        ASSERT_FALSE(controls.isEmpty());
        const QList<QWidget *> cycle = tabCycleFrom(controls.first());
        qsizetype previous = -1;
        for (const KeyRow &row : keyRows()) {
            if (row.tab != tab)
                continue;
            const qsizetype index = cycle.indexOf(row.control(*this));
            EXPECT_GT(index, previous) << row.label << " is out of reading order or never reached";
            previous = index;
        }
    }
}

// The accent colours are one Tab stop, as a group of radio buttons are: Tab enters at the chosen colour
// and the next Tab leaves; the arrows move among them, Space picks, and Shift+Tab leaves from any swatch.
// Seventeen presses passed them before.
TEST_F(SettingsKeyboardTest, the_accent_colours_are_one_tab_stop_entered_at_the_chosen_one) {
    appSettings->accentColor.set(AppAccentColor::violet);
    open(SettingsTab::general);
    const QList<QWidget *> swatches = shownPage<GeneralSettingsTab>().accentColorRow()->swatches();
    QWidget *violet = accentSwatch(*this, AppAccentColor::violet);
    QWidget *picker = shownPage<GeneralSettingsTab>().colorSchemeRow()->control();
    ASSERT_NE(violet, nullptr);
    const auto focused = [] { return QApplication::focusWidget(); };

    ASSERT_TRUE(tabTo(picker));
    pressOnFocus(Qt::Key_Tab);
    EXPECT_EQ(focused(), violet) << "Tab enters at the chosen colour";
    EXPECT_TRUE(showsFocusRing(violet));
    pressOnFocus(Qt::Key_Tab);
    EXPECT_FALSE(swatches.contains(focused())) << "the next Tab leaves the colours";
    pressOnFocus(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(focused(), violet) << "Shift+Tab comes back in at the chosen colour";

    pressOnFocus(Qt::Key_Right);
    QWidget *next = swatches.value(swatches.indexOf(violet) + 1);
    ASSERT_EQ(focused(), next) << "the arrows move among the colours";
    EXPECT_EQ(ringedControls(window.get()), QList<QWidget *>{next});
    pressOnFocus(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(focused(), picker) << "Shift+Tab leaves from any colour";
    pressOnFocus(Qt::Key_Tab);
    EXPECT_EQ(focused(), violet) << "an arrow chooses nothing: Tab comes back to the chosen colour";
    pressOnFocus(Qt::Key_Right);
    pressOnFocus(Qt::Key_Space);
    EXPECT_EQ(appAccentColorRawValues.text(appSettings->accentColor.get()), next->accessibleName());
    pressOnFocus(Qt::Key_Left);
    pressOnFocus(Qt::Key_Return);
    EXPECT_EQ(appSettings->accentColor.get(), AppAccentColor::violet) << "Return picks as Space does";

    qsizetype swatchStops = 0;
    for (QWidget *stop : tabCycle())
        swatchStops += swatches.contains(stop);
    EXPECT_EQ(swatchStops, 1);
}

// The thumbnail qualities are one Tab stop too, as a group of radio buttons: Tab enters at the chosen
// quality and the next Tab leaves; the arrows move among them and Space or Return picks. Four presses
// passed them before.
TEST_F(SettingsKeyboardTest, the_thumbnail_qualities_are_one_tab_stop_entered_at_the_chosen_one) {
    ASSERT_TRUE(manager->updateLibrarySettings([&] {
        LibrarySettings settings = manager->librarySettings.get();
        settings.thumbnailQuality = ThumbnailQuality::medium;
        return settings;
    }()).ok());
    open(SettingsTab::library);
    const QList<ThumbnailQualitySettingsRow *> rows = shownPage<LibrarySettingsTab>().qualityRows();
    ASSERT_EQ(rows.size(), 4);
    const QList<QWidget *> members{rows.begin(), rows.end()};
    const auto focused = [] { return QApplication::focusWidget(); };
    const auto quality = [this] { return manager->librarySettings.get().thumbnailQuality; };

    qsizetype stops = 0;
    for (QWidget *stop : tabCycle())
        stops += members.contains(stop);
    EXPECT_EQ(stops, 1);
    ASSERT_TRUE(tabTo(rows[1])) << "Tab enters at the chosen quality";
    EXPECT_TRUE(showsFocusRing(rows[1]));
    pressOnFocus(Qt::Key_Tab);
    EXPECT_FALSE(members.contains(focused())) << "the next Tab leaves the qualities";
    pressOnFocus(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(focused(), rows[1]) << "Shift+Tab comes back in at the chosen quality";

    pressOnFocus(Qt::Key_Down);
    pressOnFocus(Qt::Key_Down);
    ASSERT_EQ(focused(), rows[3]) << "the arrows move among the qualities";
    EXPECT_EQ(ringedControls(window.get()), QList<QWidget *>{rows[3]});
    pressOnFocus(Qt::Key_Space);
    EXPECT_TRUE(settleUntil([&] { return quality() == ThumbnailQuality::ultra; })) << "Space picks";
    pressOnFocus(Qt::Key_Up);
    pressOnFocus(Qt::Key_Up);
    pressOnFocus(Qt::Key_Up);
    ASSERT_EQ(focused(), rows[0]);
    pressOnFocus(Qt::Key_Return);
    EXPECT_TRUE(settleUntil([&] { return quality() == ThumbnailQuality::low; })) << "Return picks as Space does";
    pressOnFocus(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_FALSE(members.contains(focused())) << "Shift+Tab leaves from any quality";
    pressOnFocus(Qt::Key_Tab);
    EXPECT_EQ(focused(), rows[0]) << "and Tab comes back in at the one picked";
}

// Every place Tab stops on each tab shows the user the ring: no stop on a page's scroller or any other
// control that draws nothing for the focus.
TEST_F(SettingsKeyboardTest, every_stop_of_every_tab_shows_its_ring) {
    for (const SettingsTab tab :
         {SettingsTab::general, SettingsTab::library, SettingsTab::ai, SettingsTab::webCapture, SettingsTab::about}) {
        SCOPED_TRACE(settingsTabTitles.text(tab).toStdString());
        open(tab);
        // Faded in, so that what each stop shows can be seen.
        ASSERT_TRUE(settleUntil([this] { return !panel->overlay()->card()->graphicsEffect(); }));
        const QList<QWidget *> unseen = stopsWithoutAVisibleRing();
        EXPECT_TRUE(unseen.isEmpty()) << describe(unseen);
    }
}

TEST_F(SettingsKeyboardTest, a_click_on_a_tab_shows_no_ring_anywhere) {
    SettingsModal &screen = open(SettingsTab::general);
    EXPECT_TRUE(ringedControls(window.get()).isEmpty()) << "the panel opens without a ring";
    QTest::mouseClick(screen.tabButton(SettingsTab::library), Qt::LeftButton);
    EXPECT_EQ(screen.selectedTab(), SettingsTab::library);
    EXPECT_TRUE(ringedControls(window.get()).isEmpty()) << "a click is not keyboard focus";
    lookAt(QStringLiteral("settings-library-after-click"));

    pressOnFocus(Qt::Key_Tab);
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(ringedControls(window.get()), QList<QWidget *>{QApplication::focusWidget()});
    lookAt(QStringLiteral("settings-library-after-tab"));
}

TEST_F(SettingsKeyboardTest, esc_closes_the_panel_after_a_tab_click_replaced_the_focused_page) {
    SettingsModal &screen = open(SettingsTab::general);
    ASSERT_TRUE(tabTo(shownPage<GeneralSettingsTab>().itemCountsRow()->switchControl()));
    QTest::mouseClick(screen.tabButton(SettingsTab::library), Qt::LeftButton);
    pressOnFocus(Qt::Key_Escape);
    EXPECT_TRUE(!panel->isOpen() || panel->overlay()->isClosing());
}

// At the window's smallest size the AI & Search tab scrolls: each control Tab reaches is scrolled into
// view, and with the last one the tab's end, the embeddings count under it, so that the keyboard alone can
// read the whole tab. Tab used to leave the last line out of sight.
TEST_F(SettingsKeyboardTest, at_the_smallest_window_tab_brings_each_control_and_the_tabs_end_into_view) {
    // Analysed assets, each with its embedding: the tab ends in "3 / 3 embeddings generated", with no
    // control of its own.
    for (int index = 0; index < 3; ++index) {
        Asset asset = sampleAsset();
        asset.id = Uuid::create();
        asset.filePath = asset.name = QStringLiteral("shot%1.png").arg(index);
        asset.isInTrash = false;
        addToLibrary(asset);
    }
    window->resize(MainWindow::minimumContentSize);
    ASSERT_TRUE(settleUntil([this] { return window->size() == MainWindow::minimumContentSize; }));
    open(SettingsTab::ai);
    ASSERT_TRUE(settleUntil([this] { return !panel->overlay()->card()->graphicsEffect(); }));
    AISettingsTab &page = shownPage<AISettingsTab>();
    // The search model downloaded, as a user who searches has it: its card ends the tab with a delete
    // button, over the embeddings count.
    serveEmbeddingModel();
    ModelCard *search = page.embeddingCards().value(0);
    ASSERT_NE(search, nullptr);
    QTest::mouseClick(search->trailingButton(), Qt::LeftButton);
    ASSERT_TRUE(settleUntil([search] { return search->inputs().isDownloaded; }));
    ASSERT_TRUE(settleUntil([&page] { return page.embeddingsRow()->isVisible(); }));
    ASSERT_EQ(page.embeddingsRow()->countText(), QStringLiteral("3 / 3 embeddings generated"));
    QScrollArea *area = nullptr;
    for (QWidget *ancestor = page.parentWidget(); ancestor && !area; ancestor = ancestor->parentWidget())
        area = qobject_cast<QScrollArea *>(ancestor);
    ASSERT_NE(area, nullptr);
    ASSERT_GT(area->verticalScrollBar()->maximum(), 0) << "the tab fits: nothing to scroll";
    QWidget *end = page.embeddingsRow();
    ASSERT_NE(end, nullptr);
    const auto shown = [area](const QWidget *widget) {
        return area->viewport()->rect().contains(
            QRect(widget->mapTo(area->viewport(), QPoint()), widget->size()));
    };

    const QList<QWidget *> pageStops = tabCycle(300);
    QWidget *lastOfPage = nullptr;
    for (QWidget *stop : pageStops)
        if (area->widget()->isAncestorOf(stop))
            lastOfPage = stop;
    ASSERT_NE(lastOfPage, nullptr);
    QList<QWidget *> outOfSight;
    bool endShown = false;
    tabCycle(300, [&](QWidget *stop) {
        if (!area->widget()->isAncestorOf(stop))
            return;
        if (!shown(stop))
            outOfSight.append(stop);
        if (stop == lastOfPage)
            endShown =
                shown(end) && area->verticalScrollBar()->value() == area->verticalScrollBar()->maximum();
    });
    EXPECT_TRUE(outOfSight.isEmpty()) << "out of sight when reached: " << describe(outOfSight);
    EXPECT_TRUE(endShown) << "with the last control the tab's end is out of sight";
    ASSERT_TRUE(tabTo(lastOfPage));
    lookAt(QStringLiteral("settings-ai-smallest-end"));
}

// The accent colours lie in two rows: Down and Up move to the swatch below or above (the nearest across,
// where the rows are not of one length), Right and Left along the reading order. Down used to move to the
// next swatch along.
TEST_F(SettingsKeyboardTest, in_the_two_rows_of_accent_colours_down_and_up_move_between_the_rows) {
    open(SettingsTab::general);
    const QList<QWidget *> swatches = shownPage<GeneralSettingsTab>().accentColorRow()->swatches();
    ASSERT_GT(swatches.size(), 4);
    const auto centre = [](const QWidget *swatch) {
        return swatch->mapTo(swatch->window(), swatch->rect().center());
    };
    // The nearest swatch across in the other row, seen as the user sees them.
    const auto across = [&](const QWidget *from) {
        QWidget *nearest = nullptr;
        for (QWidget *other : swatches) {
            if (centre(other).y() == centre(from).y())
                continue;
            if (!nearest || std::abs(centre(other).x() - centre(from).x()) <
                                std::abs(centre(nearest).x() - centre(from).x()))
                nearest = other;
        }
        return nearest;
    };
    const auto focused = [] {
        const QWidget *widget = QApplication::focusWidget();
        return widget ? widget->accessibleName().toStdString() : std::string("nothing");
    };
    ASSERT_TRUE(tabTo(accentSwatch(*this, AppAccentColor::defaultColor)));
    for (QWidget *from : swatches) {
        SCOPED_TRACE(from->accessibleName().toStdString());
        from->setFocus(Qt::TabFocusReason);
        const bool inFirstRow = centre(from).y() == centre(swatches.first()).y();
        pressOnFocus(inFirstRow ? Qt::Key_Down : Qt::Key_Up);
        EXPECT_EQ(focused(), across(from)->accessibleName().toStdString());
        EXPECT_EQ(ringedControls(window.get()), QList<QWidget *>{QApplication::focusWidget()});
        from->setFocus(Qt::TabFocusReason);
        pressOnFocus(inFirstRow ? Qt::Key_Up : Qt::Key_Down);
        EXPECT_EQ(focused(), from->accessibleName().toStdString()) << "nothing lies beyond the rows";
    }
    swatches.first()->setFocus(Qt::TabFocusReason);
    pressOnFocus(Qt::Key_Right);
    EXPECT_EQ(focused(), swatches.value(1)->accessibleName().toStdString()) << "Right goes along";
    EXPECT_EQ(appSettings->accentColor.get(), AppAccentColor::defaultColor) << "an arrow picks nothing";
}

// Tag All pressed by Space leaves the keyboard on the control that takes its place, the run's pause, ringed:
// a second Space pauses the run. The keyboard used to fall on to the search model's delete button, and the
// second Space asked to delete that model.
TEST_F(SettingsKeyboardTest, tag_all_by_space_leaves_the_keyboard_on_the_runs_pause) {
    window->resize(800, 600);
    world.placeSmallVisionModel();
    world.placeEmbeddingModel();
    for (int index = 0; index < 3; ++index) {
        Asset asset = sampleAsset();
        asset.id = Uuid::create();
        asset.filePath = asset.name = QStringLiteral("untagged%1.png").arg(index);
        asset.isInTrash = false;
        asset.aiCaption = QString();
        asset.aiProcessedAt.reset();
        asset.embedding.reset();
        addToLibrary(asset);
    }
    open(SettingsTab::ai);
    ASSERT_TRUE(settleUntil([this] { return !panel->overlay()->card()->graphicsEffect(); }));
    AISettingsTab &page = shownPage<AISettingsTab>();
    TaggingRow &tagging = *page.taggingRow();
    ASSERT_TRUE(settleUntil([&] {
        return tagging.isVisible() && tagging.tagButton()->isVisible() &&
               page.embeddingCards().value(0)->inputs().isDownloaded;
    }));
    ASSERT_TRUE(tabTo(tagging.tagButton()));
    pressOnFocus(Qt::Key_Space);
    ASSERT_GE(manager->visionQueue().queueTotalAtStart().get(), 1) << "Space started no run";
    ASSERT_EQ(describe({QApplication::focusWidget()}), describe({tagging.pauseButton()}));
    EXPECT_TRUE(showsFocusRing(tagging.pauseButton()));
    EXPECT_EQ(ringedControls(window.get()), QList<QWidget *>{tagging.pauseButton()}) << "one ring, there";
    lookAt(QStringLiteral("settings-ai-after-tag-all-by-keyboard"), window.get());
    pressOnFocus(Qt::Key_Space);
    EXPECT_TRUE(manager->visionQueue().isProcessingPaused().get()) << "the second Space pauses the run";
    EXPECT_EQ(window->modalStack().card(ModelCard::deleteConfirmIdentifier), nullptr);
}

// Edit Library from a library row's "…" menu, by the keyboard alone, over the settings as the application
// shows it: Save and Esc alike leave the keyboard on that row's "…", ringed. Saving rebuilds the list under
// the card, and the keyboard used to fall back to the tab row with no ring.
TEST_F(SettingsKeyboardTest, edit_library_ends_with_the_keyboard_on_the_rows_menu_button) {
    makePanel(EditRequests::windowModal);
    window->resize(800, 600);
    for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_Return}) {
        SCOPED_TRACE(QKeySequence(key).toString().toStdString());
        open(SettingsTab::library);
        ASSERT_TRUE(settleUntil([this] { return !panel->overlay()->card()->graphicsEffect(); }));
        LibraryRow *row = firstLibraryRow(*this);
        ASSERT_NE(row, nullptr);
        const Uuid edited = row->library().id;
        const QString nameBefore = row->nameText();
        ASSERT_TRUE(tabTo(row->menuButton()));
        pressOnFocus(Qt::Key_Return);
        ASSERT_TRUE(settleUntil([row] { return row->menu()->isVisible(); }));
        QTest::keyClick(row->menu(), Qt::Key_Down);
        ASSERT_EQ(row->menu()->activeAction()->text(), QStringLiteral("Edit Library"));
        QTest::keyClick(row->menu(), Qt::Key_Return);
        ModalStack &modals = window->modalStack();
        ASSERT_TRUE(settleUntil([&] {
            return modals.topIdentifier() == QStringLiteral("TarvelEditLibraryModal") &&
                   !modals.card(modals.topIdentifier())->graphicsEffect();
        }));
        if (key == Qt::Key_Return)
            QTest::keyClicks(QApplication::focusWidget(), QStringLiteral(" v2"));
        pressOnFocus(key);
        ASSERT_TRUE(settleUntil([&] { return modals.isEmpty(); }));

        const QList<LibraryRow *> rows = shownPage<LibrarySettingsTab>().rows();
        const auto rowAfter = std::find_if(rows.begin(), rows.end(), [&](LibraryRow *each) {
            return each->library().id == edited;
        });
        ASSERT_NE(rowAfter, rows.end());
        if (key == Qt::Key_Return) {
            EXPECT_NE((*rowAfter)->nameText(), nameBefore) << "saved";
        }
        QWidget *menuButton = (*rowAfter)->menuButton();
        ASSERT_NE(QApplication::focusWidget(), nullptr) << "the keyboard went nowhere";
        // Stopped here when it is not, so that the key below goes nowhere unexpected.
        ASSERT_EQ(describe({QApplication::focusWidget()}), describe({menuButton}));
        EXPECT_TRUE(showsFocusRing(menuButton));
        EXPECT_EQ(ringedControls(window.get()), QList<QWidget *>{menuButton}) << "one ring, there";
        if (key == Qt::Key_Return)
            lookAt(QStringLiteral("settings-library-after-edit-by-keyboard"), window.get());
        pressOnFocus(Qt::Key_Return);
        EXPECT_TRUE(settleUntil([&] { return (*rowAfter)->menu()->isVisible(); })) << "the key works it";
        (*rowAfter)->menu()->close();
    }
}

} // namespace

// Delete Library from a library row's "…" menu, by the keyboard alone, answered No: Esc on the question, or
// Tab to its Cancel and Return, leaves the keyboard on that row's "…", ringed, as Edit Library does.
TEST_F(SettingsKeyboardTest,
       a_delete_library_question_declined_by_keyboard_leaves_it_on_the_rows_menu_button) {
    makePanel(EditRequests::windowModal);
    window->resize(800, 600);
    for (const bool viaCancel : {false, true}) {
        SCOPED_TRACE(viaCancel ? "Cancel" : "Esc");
        open(SettingsTab::library);
        ASSERT_TRUE(settleUntil([this] { return !panel->overlay()->card()->graphicsEffect(); }));
        LibraryRow *row = firstLibraryRow(*this);
        ASSERT_NE(row, nullptr);
        ASSERT_TRUE(tabTo(row->menuButton()));
        pressOnFocus(Qt::Key_Return);
        ASSERT_TRUE(settleUntil([row] { return row->menu()->isVisible(); }));
        while (row->menu()->activeAction() == nullptr ||
               row->menu()->activeAction()->text() != QStringLiteral("Delete Library")) {
            const QAction *before = row->menu()->activeAction();
            QTest::keyClick(row->menu(), Qt::Key_Down);
            ASSERT_NE(row->menu()->activeAction(), before) << "Down moves on to Delete Library";
        }
        QTest::keyClick(row->menu(), Qt::Key_Return);
        ModalStack &modals = window->modalStack();
        ASSERT_TRUE(settleUntil([&] {
            return modals.topIdentifier() == QStringLiteral("TarvelDeleteLibraryConfirm") &&
                   !modals.card(modals.topIdentifier())->graphicsEffect();
        }));
        if (viaCancel) {
            ASSERT_TRUE(
                tabTo(modals.card(modals.topIdentifier())->findChild<QWidget *>(QStringLiteral("cancel"))));
            lookAt(QStringLiteral("settings-delete-library-by-keyboard"), window.get());
            pressOnFocus(Qt::Key_Return);
        } else {
            pressOnFocus(Qt::Key_Escape);
        }
        ASSERT_TRUE(settleUntil([&] { return modals.isEmpty(); }));

        ASSERT_NE(QApplication::focusWidget(), nullptr) << "the keyboard went nowhere";
        ASSERT_EQ(describe({QApplication::focusWidget()}), describe({row->menuButton()}));
        EXPECT_TRUE(showsFocusRing(row->menuButton()));
        EXPECT_EQ(ringedControls(window.get()), QList<QWidget *>{row->menuButton()}) << "one ring, there";
        EXPECT_EQ(shownPage<LibrarySettingsTab>().rows().size(), 1) << "nothing deleted";
    }
}
