/*
 * Drives the thumbnail quality sheet from opening to closing and checks what it leaves behind: the
 * stored quality, the number of settings notifications, the sounds played and an empty modal
 * stack. openLibraryAt() prepares a library with a known quality and asset count, show() opens the
 * sheet through the window's command, and closed() waits for it to go. Choosing a row stores
 * nothing until Save. A regeneration starts only when the chosen quality differs from the current
 * one and has been stored, and the sheet closes itself when the work ends.
 */
#include "screens/modals/regenerationstatusview.h"
#include "screens/modals/thumbnailqualityrow.h"
#include "screens/modals/thumbnailsettingssheet.h"
#include "shell/openlibraryshellfixture.h"
#include "shell/rootsplitviewactions.h"
#include "design/tarvelbutton.h"
#include "library/librarynotification.h"
#include "library/soundplayer.h"
#include "storage/librarystore.h"
#include "support/keyboardwalk.h"
#include "support/sampleasset.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPointer>

#include <gtest/gtest.h>

#include <memory>

using namespace tarvel;

namespace {

// Has to equal the identifier the window's command gives its card; otherwise show() finds no card
// and returns null.
const QString thumbnailSettingsIdentifier = QStringLiteral("TarvelThumbnailSettingsModal");

// processComplete is expected once after a finished regeneration. An empty list stands for a save
// without one, a cancelled sheet or a failed save.
class RecordingSounds final : public SoundPlayer {
public:
    void play(SoundEvent event) override { played.append(event); }
    QList<SoundEvent> played;
};

// The sheet as the application reaches it: the window's thumbnail quality command over a real library.
class ThumbnailSettingsSheetTest : public test::OpenLibraryShellTest {
protected:
    void SetUp() override {
        // Comes first because the base prepares the modal stack that the actions below are given.
        OpenLibraryShellTest::SetUp();
        RootSplitViewActions::Screens screens;
        // The sheet gets both callbacks from the actions: save takes the chosen quality and
        // returns whether it could be stored, and dismiss closes the card.
        screens.thumbnailSettings = [this](const LibrarySettings &settings, auto save, auto dismiss) {
            return new ThumbnailSettingsSheet({*manager, sounds}, settings, std::move(save), std::move(dismiss));
        };
        actions = std::make_unique<RootSplitViewActions>(RootSplitViewActions::Dependencies{*manager, *modals, screens});
        notifications.observe(LibraryNotification::librarySettingsDidChange, &observer,
                              [this](const Notification &) { ++settingsChanges; });
    }

    // An ASSERT that fails in here returns only from this helper, so the calling test would go on
    // with an unfinished library.
    void openLibraryAt(ThumbnailQuality quality, int assetCount) {
        // The counter gives each library its own name, "Thumbs 1", then "Thumbs 2", because some
        // tests open several in one run.
        library = createLibrary(QStringLiteral("Thumbs %1").arg(++libraryCount));
        open(library);
        // Changes a copy and hands it back through the manager, so the quality is stored as well
        // as held in memory, and the other settings keep their values.
        LibrarySettings settings = manager->librarySettings.get();
        settings.thumbnailQuality = quality;
        ASSERT_TRUE(manager->updateLibrarySettings(settings).ok());
        for (int i = 0; i < assetCount; ++i) {
            Asset asset = test::sampleAsset();
            // A new id for each asset, so that none of them stands for another in the library.
            asset.id = Uuid::create();
            // Set explicitly, so the expected total does not depend on how trashed assets are
            // treated.
            asset.isInTrash = false;
            // No file is written at this path. The regeneration has no picture to read, yet it
            // still has to count the asset and reach its end.
            asset.filePath = QStringLiteral("missing %1.png").arg(i);
            addToLibrary(asset);
        }
        // Storing the quality above may itself send a notification. Starting again from zero lets
        // a test count only what the sheet causes.
        settingsChanges = 0;
    }

    // Null when the command opened no card or the card holds another screen, so the tests check
    // the result before they use it.
    ThumbnailSettingsSheet *show() {
        actions->showThumbnailSettings();
        ModalCard *card = modals->card(thumbnailSettingsIdentifier);
        return card ? qobject_cast<ThumbnailSettingsSheet *>(card->content()) : nullptr;
    }

    // Waits for the whole stack to empty, not just for this card, so another card left open would
    // also fail the test.
    bool closed() { return waitUntil([&] { return modals->isEmpty(); }); }

    RecordingSounds sounds;
    std::unique_ptr<RootSplitViewActions> actions;
    QObject observer;
    int settingsChanges = 0;
    int libraryCount = 0;
};

TEST_F(ThumbnailSettingsSheetTest, opening_marks_the_librarys_quality_as_chosen_and_current) {
    for (const ThumbnailQuality quality :
         {ThumbnailQuality::low, ThumbnailQuality::medium, ThumbnailQuality::high, ThumbnailQuality::ultra}) {
        SCOPED_TRACE(int(quality));
        openLibraryAt(quality, 0);
        ThumbnailSettingsSheet *sheet = show();
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(modals->card(thumbnailSettingsIdentifier)->panelRect().size(), QSize(480, 520));
        // Goes through all four rows, so exactly one may carry the marks. With high stored, for
        // example, the rows for low, medium and ultra must show neither.
        for (const ThumbnailQuality other :
             {ThumbnailQuality::low, ThumbnailQuality::medium, ThumbnailQuality::high, ThumbnailQuality::ultra}) {
            EXPECT_EQ(sheet->row(other)->isSelected(), other == quality);
            EXPECT_EQ(sheet->row(other)->isCurrent(), other == quality);
        }
        EXPECT_EQ(sheet->primaryButton()->title(), QStringLiteral("Save"));
        EXPECT_EQ(sheet->statusView()->message(), QStringLiteral("Changing quality requires regenerating thumbnails"));
        sheet->dismiss();
        ASSERT_TRUE(closed());
        // The next round opens a library of its own, so this one is closed first.
        closeLibrary();
    }
}

TEST_F(ThumbnailSettingsSheetTest, choosing_moves_the_mark_and_names_the_regeneration_on_the_button) {
    openLibraryAt(ThumbnailQuality::medium, 0);
    ThumbnailSettingsSheet *sheet = show();
    ASSERT_NE(sheet, nullptr);
    QTest::mouseClick(sheet->row(ThumbnailQuality::ultra), Qt::LeftButton);
    EXPECT_TRUE(sheet->row(ThumbnailQuality::ultra)->isSelected());
    EXPECT_FALSE(sheet->row(ThumbnailQuality::medium)->isSelected());
    EXPECT_TRUE(sheet->row(ThumbnailQuality::medium)->isCurrent()) << "Current stays with the thumbnails";
    EXPECT_EQ(sheet->primaryButton()->title(), QStringLiteral("Save & Regenerate"));
    // The rows run low, medium, high, ultra, so one step up from ultra is high.
    press(Qt::Key_Up);
    EXPECT_EQ(sheet->selectedQuality(), ThumbnailQuality::high);
    // Choosing the current quality again brings back the plain "Save": the title follows the
    // difference between chosen and current, not whether a row was clicked.
    QTest::mouseClick(sheet->row(ThumbnailQuality::medium), Qt::LeftButton);
    EXPECT_EQ(sheet->primaryButton()->title(), QStringLiteral("Save"));
    EXPECT_EQ(manager->librarySettings.get().thumbnailQuality, ThumbnailQuality::medium) << "nothing stored yet";
}

TEST_F(ThumbnailSettingsSheetTest, save_with_the_same_quality_stores_the_settings_and_closes_without_regenerating) {
    openLibraryAt(ThumbnailQuality::high, 3);
    ASSERT_NE(show(), nullptr);
    press(Qt::Key_Return);
    // One change although the quality is the same, so Save stores in any case. It is checked
    // straight after the key press, which means that storing is not put off until later.
    EXPECT_EQ(settingsChanges, 1);
    ASSERT_TRUE(closed());
    EXPECT_TRUE(sounds.played.isEmpty());
}

// Runs with three assets and with none. The empty library must go through the same steps: store,
// show 0 of 0, play the sound and close.
TEST_F(ThumbnailSettingsSheetTest, save_and_regenerate_stores_first_then_counts_every_asset_then_sounds_and_closes) {
    const struct {
        const char *label;
        int assets;
    } cases[] = {{"three assets", 3}, {"no assets", 0}};
    for (const auto &entry : cases) {
        SCOPED_TRACE(entry.label);
        // Both rounds share one fixture, so the sound of the first must not count for the second.
        sounds.played.clear();
        openLibraryAt(ThumbnailQuality::medium, entry.assets);
        ThumbnailSettingsSheet *sheet = show();
        ASSERT_NE(sheet, nullptr);
        sheet->select(ThumbnailQuality::low);
        QTest::mouseClick(sheet->primaryButton(), Qt::LeftButton);

        // Reads the stored settings instead of the manager's copy, because the point is that the
        // quality has been written before the work begins.
        EXPECT_EQ(LibraryStore::loadSettings(library).thumbnailQuality, ThumbnailQuality::low)
            << "the regeneration works from the stored quality";
        EXPECT_TRUE(sheet->isRegenerating());
        // The total is known at once while nothing is counted yet. These checks run straight after
        // the click, before the test waits for anything, so the regeneration must not do its work
        // inside the click.
        EXPECT_EQ(sheet->progress(), (ThumbnailSettingsSheet::Progress{0, entry.assets}));
        EXPECT_EQ(sheet->statusView()->countText(), QStringLiteral("0 / %1").arg(entry.assets));
        // With no assets the fraction would be 0 of 0, and it has to come out as 0 as well.
        EXPECT_EQ(sheet->statusView()->barFraction(), 0);
        // Nothing can be chosen or closed meanwhile.
        EXPECT_FALSE(sheet->primaryButton()->isEnabled() || sheet->cancelButton()->isEnabled() ||
                     sheet->row(ThumbnailQuality::high)->isEnabled());
        // Escape would close the sheet and Down would move from low to medium if either key still
        // worked.
        press(Qt::Key_Escape);
        press(Qt::Key_Down);
        EXPECT_EQ(sheet->selectedQuality(), ThumbnailQuality::low);
        EXPECT_TRUE(modals->contains(thumbnailSettingsIdentifier));

        ASSERT_TRUE(closed());
        // Exactly one sound for the whole run, not one per asset, and also one when there was
        // nothing to do.
        EXPECT_EQ(sounds.played, QList<SoundEvent>{SoundEvent::processComplete});
        closeLibrary();
    }
}

TEST_F(ThumbnailSettingsSheetTest, without_a_library_save_stores_nothing_and_closes_silently) {
    // The command shows nothing without a library; a sheet left over once its library has closed must not
    // report a regeneration that never ran.
    actions->showThumbnailSettings();
    EXPECT_TRUE(modals->isEmpty());
    int dismissals = 0;
    QList<ThumbnailQuality> saved;
    // Built by hand, since the command refuses to open it without a library. The callbacks only
    // record, and save reports success, so a failed store cannot be the reason that nothing is
    // regenerated.
    ThumbnailSettingsSheet sheet({*manager, sounds}, manager->librarySettings.get(),
                                 [&](ThumbnailQuality quality) {
                                     saved.append(quality);
                                     return success();
                                 },
                                 [&] { ++dismissals; });
    sheet.select(ThumbnailQuality::ultra);
    sheet.save();
    EXPECT_EQ(saved, QList<ThumbnailQuality>{ThumbnailQuality::ultra});
    // The sheet closes itself once, even though no regeneration ran that could have closed it at
    // its end.
    EXPECT_EQ(dismissals, 1);
    EXPECT_FALSE(sheet.isRegenerating());
    EXPECT_EQ(settingsChanges, 0);
    EXPECT_TRUE(sounds.played.isEmpty()) << "no success is reported for work that never ran";
}

TEST_F(ThumbnailSettingsSheetTest, a_quality_that_cannot_be_saved_is_reported_and_nothing_is_regenerated) {
    openLibraryAt(ThumbnailQuality::medium, 3);
    // A folder stands where the settings file is written.
    const QString settingsFile = QDir(folderOf(library)).filePath(QStringLiteral("settings.json"));
    // Removing the file must succeed, which proves that it stood at this path. The folder made in
    // its place cannot be opened for writing, so the next save fails.
    ASSERT_TRUE(QFile::remove(settingsFile));
    ASSERT_TRUE(QDir().mkpath(settingsFile));
    // A QPointer turns null when the sheet is deleted, so a sheet that closed by mistake is
    // noticed without touching a dead object.
    const QPointer<ThumbnailSettingsSheet> sheet = show();
    ASSERT_NE(sheet, nullptr);
    QTest::mouseClick(sheet->row(ThumbnailQuality::ultra), Qt::LeftButton);

    press(Qt::Key_Return);

    ASSERT_TRUE(sheet) << "the sheet stays open";
    EXPECT_FALSE(sheet->isRegenerating());
    EXPECT_TRUE(sheet->errorMessage().startsWith(QStringLiteral("The thumbnail quality could not be saved: ")))
        << sheet->errorMessage().toStdString();
    // Nothing was stored, so the current mark stays on medium and the button still offers the same
    // save for another try.
    EXPECT_TRUE(sheet->row(ThumbnailQuality::medium)->isCurrent());
    EXPECT_EQ(sheet->primaryButton()->title(), QStringLiteral("Save & Regenerate"));
    QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(closed());
    EXPECT_TRUE(sounds.played.isEmpty()) << "no success is reported for work that never ran";
}

// Return presses the focused button, with Shift or Ctrl held as well: never the sheet's Save instead.
TEST_F(ThumbnailSettingsSheetTest, tab_to_cancel_then_return_cancels) {
    openLibraryAt(ThumbnailQuality::medium, 3);
    // One library serves all three rounds, because a cancelled sheet must leave it as it was.
    for (const Qt::KeyboardModifiers modifiers : {Qt::KeyboardModifiers(Qt::NoModifier),
                                                  Qt::KeyboardModifiers(Qt::ShiftModifier),
                                                  Qt::KeyboardModifiers(Qt::ControlModifier)}) {
        SCOPED_TRACE(int(modifiers));
        ThumbnailSettingsSheet *sheet = show();
        ASSERT_NE(sheet, nullptr);
        // Choosing another quality makes a wrong Save visible: it would raise settingsChanges,
        // store ultra and start a regeneration.
        QTest::mouseClick(sheet->row(ThumbnailQuality::ultra), Qt::LeftButton);
        ASSERT_TRUE(test::tabTo(sheet->cancelButton()));

        test::pressOnFocus(Qt::Key_Return, modifiers);

        ASSERT_TRUE(closed());
        EXPECT_EQ(settingsChanges, 0);
        EXPECT_EQ(LibraryStore::loadSettings(library).thumbnailQuality, ThumbnailQuality::medium);
        EXPECT_TRUE(sounds.played.isEmpty());
    }
}

TEST_F(ThumbnailSettingsSheetTest, escape_and_cancel_close_without_storing) {
    openLibraryAt(ThumbnailQuality::medium, 0);
    // Both ways out start from a changed choice, so there is something that could be stored by
    // mistake.
    for (const bool useKey : {true, false}) {
        ThumbnailSettingsSheet *sheet = show();
        ASSERT_NE(sheet, nullptr);
        sheet->select(ThumbnailQuality::ultra);
        if (useKey)
            press(Qt::Key_Escape);
        else
            QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
        ASSERT_TRUE(closed());
    }
    // Checked after both rounds, so a single notification from either way of closing fails the
    // test.
    EXPECT_EQ(settingsChanges, 0);
    EXPECT_EQ(LibraryStore::loadSettings(library).thumbnailQuality, ThumbnailQuality::medium);
}

} // namespace
