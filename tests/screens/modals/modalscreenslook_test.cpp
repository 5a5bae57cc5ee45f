// The library sheets and the duplicate finder drawn over the main window in light and dark, as the
// user sees them: each card shows the overlay surface and every label whole. The pictures are saved
// for a person to look at (TARVEL_SCREENSHOT_DIR).

#include "modalscreensfixture.h"
#include "shell/modalcardlook.h"
#include "screens/modals/duplicatesmodalview.h"
#include "library/thumbnailloader.h"
#include "design/appearance.h"
#include "design/tokencolors.h"
#include "shell/modaloverlay.h"
#include "support/manualanimationclock.h"

#include <QAction>
#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

#include <functional>

using namespace tarvel;

namespace {

class ModalScreensLook : public test::ModalScreensTest {};

// Opens each of the four entries in both appearances, finishes its fade, grabs the window, checks
// the card and saves the picture. That makes eight pictures, with names such as
// "create-library-failed-dark".
TEST_F(ModalScreensLook, the_library_sheets_draw_in_light_and_dark) {
    const struct {
        const char *name;
        const char *identifier;
        std::function<void()> present;
    } cards[] = {
        {"create-library", "TarvelCreateLibraryModal", [this] { menu->newLibrary->trigger(); }},
        {"create-library-failed", "TarvelCreateLibraryModal",
         [this] {
             menu->newLibrary->trigger();
             auto *sheet = shown<CreateLibrarySheetWrapper>(QStringLiteral("TarvelCreateLibraryModal"));
             // The fixture has already opened a library called Studio, and this entry is for the
             // sheet after Return has been refused. The sheet has to stay in its card, since the
             // check below looks the card up again. The keys go to whatever has the focus, so the
             // sheet must have put it in the name field.
             sheet->setSelectedLocation(folderURL(root.path()));
             typeIntoFocus(QStringLiteral("Studio"));
             pressInFocus(Qt::Key_Return);
         }},
        {"edit-library", "TarvelEditLibraryModal", [this] { actions->showEditLibraryModal(library); }},
        {"duplicates", "TarvelDuplicatesModal",
         [this] {
             presenters->showDuplicatesModal();
             auto *view = shown<DuplicatesModalView>(QStringLiteral("TarvelDuplicatesModal"));
             // The groups are read only after the scan has ended, because first() must not be
             // called on an empty list.
             waitUntil([view] { return view->state() != DuplicatesModalView::State::scanning; });
             view->selectAllDuplicates();
             // Collapsed, so the card's own surface lies where the check looks for it.
             view->toggleGroupExpansion(view->duplicateGroups().first().id);
         }},
    };
    // Has to be set before the loop below runs the "duplicates" entry, whose showDuplicatesModal()
    // needs a screen to show.
    presenters->setDuplicatesScreen([this](std::function<void()> dismiss, const QString &identifier) {
        return new DuplicatesModalView(*manager, ThumbnailLoader::shared(), clock, std::move(dismiss), identifier);
    });
    // Two groups, the first with a thumbnail on disk and a long name; the other without one.
    const QString thumbnails = folderPath(*manager->thumbnailsDirectory());
    // QImage::save creates no folders, so the thumbnail folder must exist first.
    QDir().mkpath(thumbnails);
    // Equal bytes make these three copies of one another whatever their names. The second group
    // differs in both size and content, so the two cannot merge. The minutes run 0 to 2 here and
    // 10 to 11 there, which gives each copy its own date.
    for (int i = 0; i < 3; ++i) {
        const Asset copy = addAssetFile(QStringLiteral("Checkout screen, final version for the spring campaign %1.png").arg(i),
                                        QByteArray(400'000, 'c'), i);
        QImage thumbnail(120, 80, QImage::Format_RGB32);
        thumbnail.fill(QColor(90, 140, 220));
        // Named after the asset's id, not its file name. The asset file holds only repeated
        // letters and cannot be decoded as a picture.
        thumbnail.save(QDir(thumbnails).filePath(copy.id.toString() + QStringLiteral(".jpg")));
    }
    for (int i = 0; i < 2; ++i)
        addAssetFile(QStringLiteral("Logo %1.svg").arg(i), QByteArray(12'000, 'l'), 10 + i);
    Appearance::shared().setStylesApplication(true);
    for (const bool dark : {false, true}) {
        Appearance::shared().setMode(dark ? AppearanceMode::dark : AppearanceMode::light);
        for (const auto &card : cards) {
            SCOPED_TRACE(card.name);
            const QString identifier = QString::fromLatin1(card.identifier);
            // Must exist before the card is presented, so that the fade starts on this clock.
            // Advancing it by the full fade-in time then ends the fade without waiting, and the
            // grab shows the card at full strength.
            test::ManualAnimationClock animations;
            card.present();
            animations.advance(ModalOverlay::fadeInDuration);
            const QImage image = window->grab().toImage();
            // An EXPECT, so a failed check still lets the picture be saved and the card be
            // removed.
            EXPECT_TRUE(test::cardLooksRight(image, *window, modals().card(identifier),
                                             colors::surfaceOverlay().resolve()))
                << (dark ? " in dark" : " in light");
            test::saveScreenshot(image, QStringLiteral("%1-%2").arg(QString::fromLatin1(card.name),
                                                                  dark ? QStringLiteral("dark") : QStringLiteral("light")));
            // The first two entries share an identifier, so a card left here would still be on the
            // stack when the next one opens.
            modals().remove(identifier);
        }
    }
    // Appearance is shared by the whole process, so later tests would inherit these settings. The
    // test body has no ASSERT that could return before this point.
    Appearance::shared().setMode(AppearanceMode::light);
    Appearance::shared().setStylesApplication(false);
}

} // namespace
