/*
 * Drives the inspector's favourite button, title field and copy button with mouse and key events,
 * then checks what reached the library, the desktop and the error prompts. Each test adds an
 * asset, selects it with updateSelection() and acts; the edits are then judged by reading the
 * asset back, not by what the inspector shows alone. The selection must come first, because the
 * controls act on the selected asset. Time comes from a clock the tests move by hand, while copies
 * finish later and have to be waited for.
 */
#include "inspectorfixture.h"

#include "browser/inspector/previewplaybutton.h"
#include "media/imagedecoder.h"
#include "support/drawingprocesstestseam.h"
#include "support/hostiledrawings.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QTest>

namespace tarvel::test {
namespace {

using InspectorEdits = InspectorTest;

// The asset as it was, with the fields an edit may change set as `stored` has them: whatever else
// differs was changed by mistake.
Asset withEditedFields(Asset before, const Asset &stored) {
    // These four fields are equal by construction in a comparison with `stored`, so a test that
    // cares about one of them must check it separately.
    before.dateModified = stored.dateModified;
    before.isFavorite = stored.isFavorite;
    before.name = stored.name;
    before.filePath = stored.filePath;
    return before;
}

TEST_F(InspectorEdits, the_favourite_button_saves_the_flag_and_nothing_else) {
    const Asset shown = addAsset(QStringLiteral("Logo"), QSize(800, 600));
    auto inspector = makeInspector();
    inspector->updateSelection({shown.id});
    // Five minutes pass before the click, so a saved modification date can be told from the one
    // the asset was created with.
    clock.advance(std::chrono::minutes(5));

    // The button acts on the press, so no release is sent.
    QTest::mousePress(&inspector->actionsBar().favoriteButton(), Qt::LeftButton);

    const Asset stored = storedAsset(shown.id);
    EXPECT_TRUE(stored.isFavorite);
    EXPECT_EQ(stored.dateModified, clock.now());
    // With the editable fields taken from `stored`, equality means that every other field is still
    // as it was.
    EXPECT_EQ(stored, withEditedFields(shown, stored));
    EXPECT_TRUE(inspector->actionsBar().favoriteButton().isActive());
    EXPECT_EQ(inspector->actionsBar().favoriteButton().toolTip(), QStringLiteral("Unfavorite"));
    EXPECT_EQ(inspector->actionsBar().favoriteButton().pdfIconResourceName(), QStringLiteral("light_favorite_active"));
}

TEST_F(InspectorEdits, an_edit_saves_the_librarys_current_copy_and_keeps_a_change_made_meanwhile) {
    const Asset shown = addAsset(QStringLiteral("Logo"), QSize(800, 600));
    auto inspector = makeInspector();
    inspector->updateSelection({shown.id});
    // Renamed elsewhere; the inspector has not been refreshed yet.
    manager->renameAsset(shown, QStringLiteral("Brand mark"));

    // The inspector still shows the asset as Logo. If it saved the copy it was given, instead of
    // changing the library's current one, this press would undo the rename.
    QTest::mousePress(&inspector->actionsBar().favoriteButton(), Qt::LeftButton);

    const Asset stored = storedAsset(shown.id);
    EXPECT_TRUE(stored.isFavorite);
    EXPECT_EQ(stored.name, QStringLiteral("Brand mark"));
    // The rename moved the file as well, so an old copy written back would also leave a path that
    // points nowhere.
    EXPECT_EQ(stored.filePath, QStringLiteral("2024/01/Brand mark.png"));
}

// What is typed, and what the library must hold afterwards. filePath is relative to the assets
// directory, and errorShown tells a refused name from one that is quietly ignored.
struct RenameCase {
    const char *typed;
    const char *storedName;
    const char *filePath;
    bool errorShown;
};

class InspectorRename : public InspectorTest, public testing::WithParamInterface<RenameCase> {};

TEST_P(InspectorRename, a_typed_name_reaches_the_library_through_its_name_checks) {
    const RenameCase &rename = GetParam();
    const Asset shown = addAsset(QStringLiteral("Logo"), QSize(800, 600));
    auto inspector = makeInspector();
    inspector->updateSelection({shown.id});
    InspectorHeaderView &header = inspector->headerView();

    QTest::mouseDClick(&header, Qt::LeftButton, {}, QPoint(10, 8));
    ASSERT_TRUE(header.isEditingName());
    // Editing starts with the whole name selected, so the single Backspace below empties the field
    // and the typed text stands alone.
    EXPECT_EQ(header.titleField().selectedText(), QStringLiteral("Logo"));
    QTest::keyClick(&header.titleField(), Qt::Key_Backspace);
    QTest::keyClicks(&header.titleField(), QString::fromUtf8(rename.typed));
    QTest::keyClick(&header.titleField(), Qt::Key_Return);

    EXPECT_FALSE(header.isEditingName());
    const Asset stored = storedAsset(shown.id);
    EXPECT_EQ(stored.name, QString::fromUtf8(rename.storedName));
    EXPECT_EQ(stored.filePath, QString::fromUtf8(rename.filePath));
    EXPECT_EQ(stored, withEditedFields(shown, stored));
    // The stored path must lead to a real file, which shows that the file on disk moved with the
    // name, or stayed in place when nothing was renamed.
    EXPECT_TRUE(QFileInfo::exists(QDir(manager->assetsDirectory()->toLocalFile()).filePath(stored.filePath)));
    EXPECT_EQ(header.titleText(), stored.nameWithoutExtension());
    EXPECT_EQ(prompts.errors.size(), rename.errorShown ? 1 : 0) << prompts.errors.join(QLatin1Char('\n')).toStdString();
}

// The extension is not typed: it comes from the file, so sunset becomes sunset.png. Spaces around
// a name are trimmed first, which is why a name of three spaces counts as blank.
INSTANTIATE_TEST_SUITE_P(
    Names, InspectorRename,
    testing::Values(RenameCase{"sunset", "sunset", "2024/01/sunset.png", false},
                    RenameCase{"  Sunset  ", "Sunset", "2024/01/Sunset.png", false},
                    // Blank and unchanged names are not reported: nothing is renamed.
                    RenameCase{"   ", "Logo", "2024/01/Logo.png", false},
                    RenameCase{"Logo", "Logo", "2024/01/Logo.png", false},
                    // Names that are not one file name are refused, shown, and the title returns.
                    RenameCase{"a/b", "Logo", "2024/01/Logo.png", true},
                    RenameCase{"..", "Logo", "2024/01/Logo.png", true}));

TEST_F(InspectorEdits, esc_cancels_a_rename_and_a_refresh_of_the_same_asset_keeps_it_going) {
    const Asset shown = addAsset(QStringLiteral("Logo"), QSize(800, 600));
    const Asset other = addAsset(QStringLiteral("Other"), QSize(800, 600));
    auto inspector = makeInspector();
    inspector->updateSelection({shown.id});
    InspectorHeaderView &header = inspector->headerView();

    header.startEditing();
    QTest::keyClicks(&header.titleField(), QStringLiteral("Half typed"));
    // A real change to the same asset is made and announced while the field is open, so the
    // inspector refreshes in the middle of the edit.
    manager->toggleFavorite(shown.id);
    manager->notifyAssetsDidChange(false);
    announceAssetChanges();
    EXPECT_TRUE(header.isEditingName());
    // The refresh must not write the stored name over the typed text, nor end the edit.
    EXPECT_EQ(header.titleField().text(), QStringLiteral("Half typed"));

    QTest::keyClick(&header.titleField(), Qt::Key_Escape);
    EXPECT_FALSE(header.isEditingName());
    EXPECT_EQ(header.titleText(), QStringLiteral("Logo"));
    EXPECT_EQ(storedAsset(shown.id).name, QStringLiteral("Logo"));

    // Another asset drops an edit without a report.
    header.startEditing();
    QTest::keyClicks(&header.titleField(), QStringLiteral("Dropped"));
    inspector->updateSelection({other.id});
    EXPECT_FALSE(header.isEditingName());
    EXPECT_EQ(header.titleText(), QStringLiteral("Other"));
    // The edit was dropped and not committed: leaving the asset must not rename it to the
    // half-finished text.
    EXPECT_EQ(storedAsset(shown.id).name, QStringLiteral("Logo"));
}

// Every type puts its file on the clipboard; copiesPicture says whether an image goes with it.
struct CopyCase {
    FileType type;
    bool copiesPicture;
};

class InspectorCopy : public InspectorTest, public testing::WithParamInterface<CopyCase> {};

TEST_P(InspectorCopy, the_copy_button_puts_the_file_and_for_images_the_picture_on_the_clipboard) {
    const CopyCase &copy = GetParam();
    const Asset shown = addAsset(QStringLiteral("Shot"), QSize(300, 200), copy.type);
    auto inspector = makeInspector();
    inspector->updateSelection({shown.id});

    QTest::mousePress(&inspector->actionsBar().copyButton(), Qt::LeftButton);

    // The copy finishes some time after the press, so the test waits for the count before it looks
    // at what was copied.
    ASSERT_TRUE(waitUntil([this] { return desktop.copies == 1; }));
    EXPECT_EQ(desktop.copiedFiles, QList<QUrl>{*manager->assetFileURL(shown)});
    EXPECT_EQ(desktop.copiedImage.isNull(), !copy.copiesPicture);
    EXPECT_EQ(sounds.played, QList<SoundEvent>{SoundEvent::copySuccess});
    EXPECT_TRUE(inspector->actionsBar().isShowingCopySuccess());
    // Copying is no edit: even the modification date must stay the same.
    EXPECT_EQ(storedAsset(shown.id), shown);

    // A second click during the tick copies again but starts no second tick; it ends after 1.1 s.
    QTest::mousePress(&inspector->actionsBar().copyButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([this] { return desktop.copies == 2; }));
    // The clock is moved by hand, so the 1.1 seconds pass at once and the end of the tick does not
    // depend on the machine's speed.
    clock.advance(std::chrono::milliseconds(1100));
    EXPECT_FALSE(inspector->actionsBar().isShowingCopySuccess());
    // A default transform means that the icon is back at rest, with no turn or scale left over
    // from the animation.
    EXPECT_EQ(inspector->actionsBar().copyButton().iconTransform(), AppIconButtonIconTransform{});
}

INSTANTIATE_TEST_SUITE_P(Types, InspectorCopy,
                         testing::Values(CopyCase{FileType::image, true}, CopyCase{FileType::gif, true},
                                         CopyCase{FileType::svg, true}, CopyCase{FileType::pdf, true},
                                         CopyCase{FileType::video, false}));

class InspectorDrawingCopy : public InspectorTest {};

TEST_F(InspectorDrawingCopy, the_copy_button_on_a_hostile_drawing_copies_the_programs_decode_and_nothing_of_this_machine) {
    ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("machine")));
    const HostileDrawings drawings(root.filePath(QStringLiteral("machine")));
    auto inspector = makeInspector();
    int index = 0;
    for (const HostileDrawing &drawing : drawings.all()) {
        // Adds the drawing's description to a failure message, since all drawings run through this
        // one loop.
        SCOPED_TRACE(drawing.what);
        const Asset asset = addDrawing(QStringLiteral("drawing-%1").arg(index++), drawing.bytes);
        inspector->updateSelection({asset.id});
        // Copies and errors add up over the whole loop, so each round compares with the counts
        // from just before its own click.
        const int copiesBefore = desktop.copies;
        const qsizetype errorsBefore = prompts.errors.size();

        QTest::mousePress(&inspector->actionsBar().copyButton(), Qt::LeftButton);

        // Either outcome ends the wait, a copy or an error, because some drawings cannot be
        // decoded. The limit is the longest time a decode may take.
        ASSERT_TRUE(
            test::waitUntil([&] { return desktop.copies > copiesBefore || prompts.errors.size() > errorsBefore; },
                            slowestDrawingDecode));
        // The program's own decoder runs again on the same file and serves as the reference: if it
        // refuses the drawing, the button must have copied nothing; if it succeeds, the copied
        // picture must equal its result.
        const Result<QImage> decoded = ImageDecoder::decode(manager->assetFileURL(asset)->toLocalFile());
        if (!decoded) {
            // Nothing copied, and the window says which drawing could not be drawn.
            EXPECT_EQ(desktop.copies, copiesBefore);
            EXPECT_TRUE(prompts.errors.last().contains(asset.name)) << prompts.errors.last().toStdString();
            continue;
        }
        ASSERT_EQ(desktop.copies, copiesBefore + 1);
        EXPECT_EQ(desktop.copiedFiles, QList<QUrl>{*manager->assetFileURL(asset)});
        EXPECT_EQ(desktop.copiedImage, *decoded);
        // Matching the decoder is not enough, as both could show the same wrong content, so the
        // picture is also searched for the planted colour.
        EXPECT_FALSE(HostileDrawings::showsPlantedColor(desktop.copiedImage));
    }
    DrawingProcessTestSeam::endRunningDrawings();
}

} // namespace
} // namespace tarvel::test
