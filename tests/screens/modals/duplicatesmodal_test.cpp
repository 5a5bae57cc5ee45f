// The duplicate finder as the user meets it: "Find Duplicates..." in the menu over a real library whose
// files lie in a temporary folder.

#include "modalscreensfixture.h"
#include "screens/modals/duplicateassetrow.h"
#include "screens/modals/duplicategrouprow.h"
#include "screens/modals/duplicatesmodalview.h"
#include "screens/modals/duplicateselection.h"
#include "screens/modals/plaintextbutton.h"
#include "screens/modals/bytecounttext.h"
#include "design/tarvelbutton.h"
#include "design/tarveliconbutton.h"
#include "library/librarynotification.h"
#include "library/thumbnailloader.h"
#include "browser/grid/overlayscrollbar.h"
#include "support/keyboardwalk.h"
#include "support/pictureprobe.h"
#include "design/appearance.h"

#include <QAction>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QScopeGuard>
#include <QScrollArea>

#include <gtest/gtest.h>

#include <algorithm>

using namespace tarvel;
using namespace std::chrono_literals;

namespace {

const QString duplicatesModal = QStringLiteral("TarvelDuplicatesModal");

class DuplicatesModalTest : public test::ModalScreensTest {
protected:
    void SetUp() override {
        ModalScreensTest::SetUp();
        presenters->setDuplicatesScreen([this](std::function<void()> dismiss, const QString &identifier) {
            return new DuplicatesModalView(*manager, ThumbnailLoader::shared(), clock, std::move(dismiss), identifier);
        });
        QObject::connect(menu->findDuplicates, &QAction::triggered, presenters.get(), [this] {
            if (manager->isLoaded.get())
                presenters->showDuplicatesModal();
        });
        menu->setAvailable(menu->findDuplicates, presenters->hasDuplicatesScreen());
        menu->updateMenuState();
    }

    static QByteArray content(char fill, int size) { return QByteArray(size, fill); }

    // Opens the screen from the menu and waits for the end of its scan, with its rows on screen: a layout
    // shows a row it was given on a later turn of the event loop, and until then Tab passes it by (seen
    // on a busy machine, where the wait's turn ran out of time right after the scan ended).
    DuplicatesModalView *scanFromMenu() {
        EXPECT_TRUE(menu->findDuplicates->isEnabled());
        menu->findDuplicates->trigger();
        auto *view = shown<DuplicatesModalView>(duplicatesModal);
        EXPECT_NE(view, nullptr);
        if (view) {
            EXPECT_TRUE(waitUntil([view] {
                const QList<DuplicateGroupRow *> rows = view->groupRows();
                return view->state() != DuplicatesModalView::State::scanning &&
                       std::all_of(rows.cbegin(), rows.cend(), [](const QWidget *row) { return row->isVisible(); });
            }));
        }
        return view;
    }

    bool inTrash(const Asset &added) const { return asset(added.id).isInTrash; }
};

TEST_F(DuplicatesModalTest, a_library_without_copies_shows_the_progress_then_no_duplicates_and_no_footer) {
    addAssetFile(QStringLiteral("a.png"), content('a', 1000), 0);
    addAssetFile(QStringLiteral("b.png"), content('b', 1000), 1);
    menu->findDuplicates->trigger();
    auto *view = shown<DuplicatesModalView>(duplicatesModal);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->state(), DuplicatesModalView::State::scanning);
    ASSERT_TRUE(waitUntil([view] { return view->state() == DuplicatesModalView::State::nothingFound; }));
    EXPECT_EQ(view->progressValue(), 1.0);
    EXPECT_EQ(view->progressStatus(), QStringLiteral("Finding duplicates..."));
    EXPECT_FALSE(view->moveToTrashButton()->isVisible());
}

TEST_F(DuplicatesModalTest, copies_are_grouped_largest_saving_first_the_first_expanded_the_oldest_never_offered) {
    const Asset small1 = addAssetFile(QStringLiteral("small-new.png"), content('s', 1'000'000), 30);
    const Asset small0 = addAssetFile(QStringLiteral("small-old.png"), content('s', 1'000'000), 0, true);
    const Asset big0 = addAssetFile(QStringLiteral("big-old.png"), content('b', 1'000'000), 1);
    const Asset big1 = addAssetFile(QStringLiteral("big-1.png"), content('b', 1'000'000), 2);
    const Asset big2 = addAssetFile(QStringLiteral("big-2.png"), content('b', 1'000'000), 3);
    const Asset trashed = addAssetFile(QStringLiteral("trashed.png"), content('b', 1'000'000), 4);
    manager->moveAssetToTrash(trashed.id);

    DuplicatesModalView *view = scanFromMenu();
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->state(), DuplicatesModalView::State::results);
    ASSERT_EQ(view->duplicateGroups().size(), 2);
    EXPECT_EQ(view->summaryText(), QStringLiteral("2 duplicate groups found"));
    EXPECT_EQ(view->savingsText(), QStringLiteral("Potential savings: ") + byteCountText(3'000'000));
    EXPECT_EQ(view->selectionText(), QStringLiteral("0 selected"));
    EXPECT_FALSE(view->moveToTrashButton()->isEnabled());
    EXPECT_FALSE(view->deselectAllButton()->isEnabled());
    EXPECT_TRUE(view->selectAllButton()->isEnabled());

    ASSERT_EQ(view->groupRows().size(), 2);
    DuplicateGroupRow *bigGroup = view->groupRows()[0];
    DuplicateGroupRow *smallGroup = view->groupRows()[1];
    EXPECT_EQ(bigGroup->group().assets.first().id, big0.id);
    EXPECT_TRUE(bigGroup->isExpanded());
    EXPECT_FALSE(smallGroup->isExpanded());
    EXPECT_EQ(DuplicateGroupRow::duplicateCountText(2), QStringLiteral("2 duplicates"));
    EXPECT_EQ(DuplicateGroupRow::duplicateCountText(1), QStringLiteral("1 duplicate"));
    QStringList offered;
    for (DuplicateAssetRow *row : bigGroup->assetRows())
        offered << asset(row->assetID()).name;
    EXPECT_EQ(offered, (QStringList{QStringLiteral("big-1.png"), QStringLiteral("big-2.png")}));
    EXPECT_EQ(DuplicateAssetRow::detailTexts(big1)[1], QStringLiteral("1920 \u00D7 1080"));

    // A click on the blank end of a copy's row picks it; the header toggles its group, the pick stays.
    DuplicateAssetRow *first = bigGroup->assetRows()[0];
    QTest::mouseClick(first, Qt::LeftButton, {}, QPoint(first->width() - 5, first->height() / 2));
    EXPECT_TRUE(first->isSelected());
    EXPECT_EQ(view->selectionText(), QStringLiteral("1 selected"));
    QTest::mouseClick(bigGroup->header(), Qt::LeftButton, {}, QPoint(bigGroup->header()->width() - 200, 5));
    EXPECT_FALSE(bigGroup->isExpanded());
    QTest::mouseClick(bigGroup->header(), Qt::LeftButton);
    EXPECT_TRUE(bigGroup->isExpanded());
    EXPECT_TRUE(view->selection().contains(big1.id));

    QTest::mouseClick(view->selectAllButton(), Qt::LeftButton);
    EXPECT_EQ(view->selection().ids(), (QSet<Uuid>{big1.id, big2.id, small1.id}));
    EXPECT_EQ(view->savingsText(), QStringLiteral("Potential savings: ") + byteCountText(3'000'000));
    QTest::mouseClick(view->deselectAllButton(), Qt::LeftButton);
    EXPECT_EQ(view->selection().size(), 0);

    QTest::mouseClick(view->selectAllButton(), Qt::LeftButton);
    settle();
    int posts = 0;
    QObject owner;
    notifications.observe(LibraryNotification::libraryAssetsDidChange, &owner, [&posts](const Notification &) { ++posts; });
    QTest::mouseClick(view->moveToTrashButton(), Qt::LeftButton);
    EXPECT_TRUE(cardGone(duplicatesModal));
    EXPECT_TRUE(inTrash(big1));
    EXPECT_TRUE(inTrash(big2));
    EXPECT_TRUE(inTrash(small1));
    EXPECT_FALSE(inTrash(big0));
    EXPECT_FALSE(inTrash(small0));
    EXPECT_EQ(posts, 0) << "the change is told 0.2 s later";
    clock.advance(200ms);
    EXPECT_EQ(posts, 1);
}

// The list's rows take its whole width: its scroller is drawn over them while they move, as everywhere
// else in the app, not a classic bar with arrows beside them.
TEST_F(DuplicatesModalTest, one_group_of_copies_is_counted_in_the_singular) {
    addAssetFile(QStringLiteral("kept.png"), content('k', 1'000), 0);
    addAssetFile(QStringLiteral("copy.png"), content('k', 1'000), 1);

    DuplicatesModalView *view = scanFromMenu();
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->state(), DuplicatesModalView::State::results);
    EXPECT_EQ(view->summaryText(),
              QStringLiteral("1 duplicate group found")); // was "1 duplicate groups found"
}

// The disabled "Deselect All" reads at 3:1 at least in both looks, as every disabled label does, and stands
// out less than when it is enabled. The dark look's read at 2.2:1.
TEST_F(DuplicatesModalTest, the_disabled_deselect_all_reads_at_three_to_one_in_both_looks) {
    addAssetFile(QStringLiteral("kept.png"), content('k', 1'000), 0);
    addAssetFile(QStringLiteral("copy.png"), content('k', 1'000), 1);
    Appearance::shared().setStylesApplication(true);
    const auto restore = qScopeGuard([] {
        Appearance::shared().setMode(AppearanceMode::light);
        Appearance::shared().setStylesApplication(false);
    });
    DuplicatesModalView *view = scanFromMenu();
    ASSERT_NE(view, nullptr);
    // Read once the card has faded in: a grab during the fade draws its labels faintly, or not at all.
    ASSERT_TRUE(waitUntil([&] { return modals().card(duplicatesModal)->graphicsEffect() == nullptr; }));
    PlainTextButton *deselectAll = view->deselectAllButton();
    const auto label = [this, deselectAll] {
        const QRect at(deselectAll->mapTo(window.get(), QPoint()), deselectAll->size());
        return test::fillAndLabel(window->grab().toImage(), at.adjusted(4, 2, -4, -2));
    };
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        Appearance::shared().setMode(dark ? AppearanceMode::dark : AppearanceMode::light);
        QCoreApplication::processEvents();
        view->selectAllButton()->click();
        ASSERT_TRUE(deselectAll->isEnabled());
        const test::FillAndLabel enabled = label();
        deselectAll->click();
        ASSERT_FALSE(deselectAll->isEnabled());
        const test::FillAndLabel disabled = label();
        EXPECT_GE(disabled.contrast(), 3.0)
            << disabled.label.name().toStdString() << " on " << disabled.fill.name().toStdString();
        EXPECT_LT(disabled.contrast(), enabled.contrast()) << "no quieter than enabled";
        test::saveScreenshot(
            window->grab().toImage(),
            QStringLiteral("duplicates-deselect-all-disabled-%1").arg(dark ? "dark" : "light"));
    }
}

TEST_F(DuplicatesModalTest, the_rows_take_the_lists_whole_width_under_an_overlay_scroller) {
    addAssetFile(QStringLiteral("old.png"), content('c', 1000), 0);
    addAssetFile(QStringLiteral("copy.png"), content('c', 1000), 1);
    DuplicatesModalView *view = scanFromMenu();
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->state(), DuplicatesModalView::State::results);
    settle();
    QScrollArea &list = *view->list();
    EXPECT_EQ(list.viewport()->width(), list.width());
    ASSERT_FALSE(view->groupRows().isEmpty());
    EXPECT_EQ(view->groupRows().first()->width(), list.width());
    EXPECT_NE(list.findChild<OverlayScrollBar *>(), nullptr);
}

// Stored digests say the files are the same; their bytes say otherwise. Only a copy whose bytes match the
// kept file is offered.
TEST_F(DuplicatesModalTest, equal_stored_hashes_with_different_bytes_are_not_offered_for_the_trash) {
    const struct {
        const char *label;
        QList<QByteArray> files; // the first is the oldest
        QStringList offered;
    } cases[] = {
        {"same size, other bytes", {content('x', 4096), content('x', 4095) + "y"}, {}},
        {"other size", {content('x', 4096), content('x', 4000)}, {}},
        {"one true copy among them",
         {content('x', 4096), content('x', 4095) + "y", content('x', 4096)},
         {QStringLiteral("file2")}},
    };
    for (const auto &entry : cases) {
        SCOPED_TRACE(entry.label);
        const QString sharedDigest = QString::fromLatin1(QCryptographicHash::hash(entry.files.first(),
                                                                                  QCryptographicHash::Md5)
                                                             .toHex());
        QList<Asset> added;
        for (qsizetype i = 0; i < entry.files.size(); ++i) {
            Asset file = addAssetFile(QStringLiteral("file%1").arg(i), entry.files[i], int(i));
            file.fileHash = sharedDigest;
            manager->assets.mutate([&file](AssetList &assets) {
                for (qsizetype position = 0; position < assets.size(); ++position) {
                    if (assets[position].id == file.id)
                        assets[position].fileHash = file.fileHash;
                }
            });
            added << file;
        }
        DuplicatesModalView *view = scanFromMenu();
        ASSERT_NE(view, nullptr);
        QStringList offered;
        for (const DuplicateGroup &group : view->duplicateGroups()) {
            for (const Asset &copy : DuplicateGroupRow::duplicateAssets(group))
                offered << copy.name;
        }
        EXPECT_EQ(offered, entry.offered);
        view->selectAllDuplicates();
        view->moveSelectedToTrash();
        EXPECT_TRUE(cardGone(duplicatesModal));
        for (const Asset &file : added)
            EXPECT_EQ(inTrash(file), entry.offered.contains(file.name)) << file.name.toStdString();
        // The next case starts from an empty library.
        manager->assets.mutate([](AssetList &assets) {
            for (qsizetype position = 0; position < assets.size(); ++position)
                assets[position].isInTrash = true;
        });
    }
}

TEST_F(DuplicatesModalTest, the_kept_file_stays_out_of_the_trash_even_when_the_selection_holds_it) {
    const Asset kept = addAssetFile(QStringLiteral("kept.png"), content('k', 2000), 0);
    const Asset copy = addAssetFile(QStringLiteral("copy.png"), content('k', 2000), 1);
    DuplicatesModalView *view = scanFromMenu();
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->groupRows().size(), 1);
    ASSERT_EQ(view->groupRows()[0]->group().assets.first().id, kept.id);
    DuplicateAssetRow *copyRow = view->groupRows()[0]->assetRows().value(0);
    ASSERT_NE(copyRow, nullptr);
    QTest::mouseClick(copyRow, Qt::LeftButton, {}, QPoint(copyRow->width() - 5, copyRow->height() / 2));
    // The kept file has no row to pick; a selection that holds it anyway must not reach the trash with it.
    view->selection().insert({kept.id});
    ASSERT_EQ(view->selection().ids(), (QSet<Uuid>{kept.id, copy.id}));

    QTest::mouseClick(view->moveToTrashButton(), Qt::LeftButton);

    EXPECT_TRUE(cardGone(duplicatesModal));
    settle();
    EXPECT_TRUE(inTrash(copy));
    EXPECT_FALSE(inTrash(kept));
}

// The database refuses one copy's row part-way through the write: Move to Trash is one write, so no copy
// goes to the trash, neither in the list the user sees nor in the library as it opens next time.
TEST_F(DuplicatesModalTest, move_to_trash_trashes_no_copy_when_the_write_fails_part_way) {
    const Asset kept = addAssetFile(QStringLiteral("logo.png"), content('l', 3000), 0);
    QList<Asset> copies;
    for (int copy = 1; copy <= 4; ++copy)
        copies << addAssetFile(QStringLiteral("logo-%1.png").arg(copy), content('l', 3000), copy);
    runSql(QStringLiteral("CREATE TRIGGER refuseOneCopy BEFORE UPDATE OF isInTrash ON assets WHEN NEW.id = '%1' "
                          "BEGIN SELECT RAISE(ABORT, 'disk full'); END")
               .arg(copies[2].id.toString()));
    DuplicatesModalView *view = scanFromMenu();
    ASSERT_NE(view, nullptr);
    QTest::mouseClick(view->selectAllButton(), Qt::LeftButton);
    ASSERT_EQ(view->selection().size(), copies.size());

    QTest::mouseClick(view->moveToTrashButton(), Qt::LeftButton);
    EXPECT_TRUE(cardGone(duplicatesModal));
    settle();

    for (const Asset &copy : copies)
        EXPECT_FALSE(inTrash(copy)) << copy.name.toStdString();
    closeLibrary();
    open(library);
    for (const Asset &asset : manager->assets.get())
        EXPECT_FALSE(asset.isInTrash) << asset.name.toStdString();
    EXPECT_EQ(manager->assets.get().size(), copies.size() + 1);
    EXPECT_FALSE(inTrash(kept));
}

TEST_F(DuplicatesModalTest, esc_closes_the_screen_during_the_scan_only_while_its_card_is_on_top) {
    addAssetFile(QStringLiteral("a.png"), content('a', 100), 0);
    addAssetFile(QStringLiteral("b.png"), content('a', 100), 1);
    menu->findDuplicates->trigger();
    ASSERT_NE(shown<DuplicatesModalView>(duplicatesModal), nullptr);
    menu->findDuplicates->trigger();
    EXPECT_EQ(modals().identifiers(), QStringList{duplicatesModal}) << "a second request opens no second screen";

    // Another screen on top takes Esc; the duplicates screen stays.
    menu->newLibrary->trigger();
    ASSERT_TRUE(modals().contains(QStringLiteral("TarvelCreateLibraryModal")));
    pressInFocus(Qt::Key_Escape);
    EXPECT_TRUE(cardGone(QStringLiteral("TarvelCreateLibraryModal")));
    EXPECT_TRUE(modals().contains(duplicatesModal));

    pressInFocus(Qt::Key_Escape);
    EXPECT_TRUE(cardGone(duplicatesModal));
}

TEST_F(DuplicatesModalTest, the_screen_closes_when_another_library_opens) {
    addAssetFile(QStringLiteral("a.png"), content('a', 100), 0);
    addAssetFile(QStringLiteral("b.png"), content('a', 100), 1);
    DuplicatesModalView *view = scanFromMenu();
    ASSERT_NE(view, nullptr);
    view->selectAllDuplicates();
    const Library other = createLibrary(QStringLiteral("Other"));
    open(other);
    EXPECT_TRUE(cardGone(duplicatesModal));
}

// Find Duplicates from the keyboard alone: Tab reaches the close button, Select All, each group's header and
// each copy, and the footer's buttons in reading order, and Space or Return works the control reached.
TEST_F(DuplicatesModalTest, the_keyboard_reaches_and_works_every_row_and_button) {
    const Asset big0 = addAssetFile(QStringLiteral("big-old.png"), content('b', 1'000'000), 1);
    const Asset big1 = addAssetFile(QStringLiteral("big-1.png"), content('b', 1'000'000), 2);
    addAssetFile(QStringLiteral("small-old.png"), content('s', 500'000), 0);
    addAssetFile(QStringLiteral("small-new.png"), content('s', 500'000), 30);
    DuplicatesModalView *view = scanFromMenu();
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->groupRows().size(), 2);
    DuplicateGroupRow *bigGroup = view->groupRows()[0];
    DuplicateGroupRow *smallGroup = view->groupRows()[1];
    ASSERT_EQ(bigGroup->assetRows().size(), 1);
    EXPECT_TRUE(test::ringedControls(window.get()).isEmpty()) << "no ring before the user presses Tab";

    QList<QWidget *> order;
    order << view->closeButton() << view->selectAllButton() << bigGroup->header() << bigGroup->assetRows()[0]
          << smallGroup->header() << view->cancelButton();
    const QList<QWidget *> cycle = test::tabCycleFrom(order.first());
    // The card fades in through an opacity effect, dropped once it is fully shown: a scan that ends sooner
    // than the fade leaves the rings drawn faintly, or not at all, for the first grabs.
    ASSERT_TRUE(waitUntil([&] { return modals().card(duplicatesModal)->graphicsEffect() == nullptr; }));
    const QList<QWidget *> unseen = test::stopsWithoutAVisibleRing();
    EXPECT_TRUE(unseen.isEmpty()) << "stops that show no ring: " << test::describe(unseen);
    qsizetype previous = -1;
    for (QWidget *control : order) {
        const qsizetype index = cycle.indexOf(control);
        EXPECT_GT(index, previous) << "out of reading order or never reached: " << cycle.size() << " stops";
        previous = index;
    }

    const struct {
        const char *label;
        QWidget *control;
        Qt::Key key;
        std::function<bool()> done;
    } rows[] = {
        {"copy_row_space_picks_it", bigGroup->assetRows()[0], Qt::Key_Space,
         [&] { return view->selection().contains(big1.id); }},
        {"header_return_expands_the_group", smallGroup->header(), Qt::Key_Return,
         [&] { return smallGroup->isExpanded(); }},
        {"select_all_return_picks_every_copy", view->selectAllButton(), Qt::Key_Return,
         [&] { return view->selection().size() == 2; }},
        {"deselect_all_space_clears_the_picks", view->deselectAllButton(), Qt::Key_Space,
         [&] { return view->selection().size() == 0; }},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.label);
        ASSERT_TRUE(test::tabTo(row.control)) << "Tab never reaches it";
        EXPECT_EQ(test::ringedControls(window.get()), QList<QWidget *>{row.control});
        test::pressOnFocus(row.key);
        EXPECT_TRUE(test::waitUntil(row.done));
    }
    EXPECT_FALSE(asset(big0.id).isInTrash);
}

} // namespace
