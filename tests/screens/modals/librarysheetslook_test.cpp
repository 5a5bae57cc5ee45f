/*
 * Renders two modal sheets, each in two states, inside a real main window in light and dark, then
 * checks the card's pixels and saves a picture of each. A table pairs a picture name, modal
 * identifier and size with a function that builds the sheet over the fixture's open library. Each
 * pass sets the appearance, creates a window, presents the sheet, runs the fade-in on a manual
 * clock and grabs the result. All passes share one library, so the tags one entry leaves are there
 * for the next.
 */
#include "screens/modals/managetagssheet.h"
#include "screens/modals/thumbnailsettingssheet.h"
#include "shell/mainwindow.h"
#include "shell/modalcardlook.h"
#include "shell/modalstack.h"
#include "design/appearance.h"
#include "design/tokencolors.h"
#include "library/openlibraryfixture.h"
#include "library/soundplayer.h"
#include "shell/modaloverlay.h"
#include "support/manualanimationclock.h"

#include <QLabel>
#include <QTest>

#include <functional>

using namespace tarvel;

namespace {

class LibrarySheetsLook : public test::OpenLibraryTest {
protected:
    void SetUp() override {
        makeRegistry();
        makeManager();
    }
    void TearDown() override { closeLibrary(); }
};

// Draws the thumbnail quality and tag sheets over the main window, light and dark: each shows the overlay
// surface and every label whole. The pictures are saved for a person to look at.
TEST_F(LibrarySheetsLook, the_quality_and_tag_sheets_draw_in_light_and_dark) {
    open(createLibrary(QStringLiteral("Look")));
    const struct {
        const char *name;
        const char *identifier;
        QSize size;
        // Builds a new sheet on every call, since each pass has its own window and runs after the
        // look has been set.
        std::function<QWidget *(LibraryManager &)> make;
    } sheets[] = {
        {"thumbnail-quality", "TarvelThumbnailSettingsModal", {480, 520},
         [](LibraryManager &library) {
             LibrarySettings settings;
             settings.thumbnailQuality = ThumbnailQuality::high;
             auto *sheet = new ThumbnailSettingsSheet({library, SoundPlayer::silent()}, settings, {}, {});
             // Differs from the stored high, so the picture shows a choice not yet saved.
             sheet->select(ThumbnailQuality::medium);
             return sheet;
         }},
        {"thumbnail-quality-unsaved", "TarvelThumbnailSettingsModal", {480, 520},
         [](LibraryManager &library) {
             // Fails every write with a long quoted path, text that has to fit whole in a sheet
             // 480 wide.
             const auto unwritable = [](ThumbnailQuality) {
                 return VoidResult::failure(QStringLiteral("Cannot write \"/home/ada/Documents/Tarvel "
                                                           "Libraries/Moodboards/settings.json\": Permission denied"));
             };
             auto *sheet = new ThumbnailSettingsSheet({library, SoundPlayer::silent()}, {}, unwritable, {});
             sheet->select(ThumbnailQuality::ultra);
             // Saving before the sheet is presented means the picture is taken after the failed
             // write.
             sheet->save();
             return sheet;
         }},
        {"manage-tags-empty", "TarvelManageTagsModal", {480, 420},
         [this](LibraryManager &library) {
             // Clears what manage-tags created in the light round; without this the dark round
             // would not show an empty list.
             for (const Tag &tag : library.tags.get())
                 library.deleteTag(tag.id);
             return new ManageTagsSheet(library, clock, {});
         }},
        {"manage-tags", "TarvelManageTagsModal", {480, 420},
         [this](LibraryManager &library) {
             if (library.tags.get().isEmpty()) {
                 // The literal b tags would disappear into bold type if a label read the name as
                 // markup.
                 library.createTag(QStringLiteral("Onboarding <b>flows</b>"), TagColor::violet);
                 library.createTag(QStringLiteral("Pricing pages"), TagColor::amber);
                 library.createTag(QStringLiteral("Dark mode"), TagColor::gray);
             }
             auto *sheet = new ManageTagsSheet(library, clock, {});
             // Index 1 needs at least two tags; the three made above provide them when the library
             // starts empty.
             sheet->startEditing(library.tags.get()[1]);
             return sheet;
         }},
    };

    Appearance::shared().setStylesApplication(true);
    for (const bool dark : {false, true}) {
        Appearance::shared().setMode(dark ? AppearanceMode::dark : AppearanceMode::light);
        for (const auto &entry : sheets) {
            test::ManualAnimationClock animations;
            MainWindow window({clock, notifications, [] { return LibraryReadiness{true, true, false}; }});
            window.setSidebarView(new QLabel(QStringLiteral("sidebar")));
            window.setContentView(new QLabel(QStringLiteral("content")));
            window.resize(1000, 700);
            window.show();
            const QString identifier = QString::fromLatin1(entry.identifier);
            // Two entries share an identifier, which works because every pass has its own window
            // and modal stack.
            window.modalStack().present(identifier, entry.make(*manager), ModalSize::fixed(entry.size.width(),
                                                                                           entry.size.height()),
                                        true);
            // Advances by the whole fade, so the grab doesn't catch a half-transparent card.
            animations.advance(ModalOverlay::fadeInDuration);

            const QImage image = window.grab().toImage();
            // The expected colour is resolved under the mode set for this round. A mismatch
            // doesn't stop the test, so the picture is still saved.
            EXPECT_TRUE(test::cardLooksRight(image, window, window.modalStack().card(identifier),
                                             colors::surfaceOverlay().resolve()))
                << entry.name << (dark ? " in dark" : " in light");
            test::saveScreenshot(image, QStringLiteral("%1-%2").arg(QString::fromLatin1(entry.name),
                                                                  dark ? QStringLiteral("dark") : QStringLiteral("light")));
        }
    }
    // The appearance object is shared, so later tests would inherit dark mode and applied styles
    // without these resets.
    Appearance::shared().setMode(AppearanceMode::light);
    Appearance::shared().setStylesApplication(false);
}

} // namespace
