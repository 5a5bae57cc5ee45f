#include "browser/content/contentviewcontroller.h"

#include "browser/content/contenttoolbarview.h"
#include "browser/content/librarysetupoverlay.h"
#include "browser/grid/gridfixture.h"
#include "design/appearance.h"
#include "design/tokencolors.h"
#include "library/librarynotification.h"
#include "platform/blockingwait.h"
#include "platform/notificationcenter.h"
#include "platform/userdefaults.h"
#include "storage/folderurl.h"
#include "support/pictureprobe.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>

namespace tarvel::test {
namespace {

using namespace std::chrono_literals;

class LibrarySetupTest : public GridTest {
protected:
    void SetUp() override {
        GridTest::SetUp();
        // The content view listens on the default centre, as in the application; the fixture's manager
        // posts on a centre of its own, so its library notifications are passed on.
        for (const QString &name : {LibraryNotification::libraryDidOpen, LibraryNotification::libraryDidClose,
                                    LibraryNotification::libraryAssetsDidChange}) {
            notifications.observe(name, &relayOwner, [name](const Notification &) {
                NotificationCenter::defaultCenter().post(name);
            });
        }
    }

    std::unique_ptr<ContentViewController> makeController() {
        auto controller = std::make_unique<ContentViewController>(*manager, clock, defaults, services());
        controller->setLibrarySetupScreenFactory([this](std::function<void(const Library &)> onLibraryReady) {
            this->onLibraryReady = std::move(onLibraryReady);
            // The first-run screen belongs to a later layer; a stand-in shows where it goes.
            return new QWidget;
        });
        controller->resize(900, 600);
        controller->show();
        return controller;
    }

    static void finishStartUp() {
        NotificationCenter::defaultCenter().post(LibraryNotification::initialLibraryResolutionDidComplete);
    }

    void closeLibrary() {
        blockingWait(manager->closeLibrary());
        settle();
    }

    void openLibrary(const Library &chosen) {
        const VoidResult opened = blockingWait(manager->openLibrary(chosen));
        ASSERT_TRUE(opened) << opened.error().toStdString();
        settle();
    }

    static bool coversTheContent(const ContentViewController &controller) {
        return controller.isShowingLibrarySetup() && controller.librarySetupOverlay() &&
               controller.librarySetupOverlay()->isVisible() && !controller.toolbarView().isVisible() &&
               !controller.gridView().isVisible();
    }

    Library otherLibrary() {
        const Result<Library> created =
            store->createLibrary("Archive", folderURL(root.filePath("Archive")), LibraryColor::green);
        EXPECT_TRUE(created);
        return *created;
    }

    QObject relayOwner;
    UserDefaults defaults{root.filePath("defaults.ini")};
    std::function<void(const Library &)> onLibraryReady;
};

TEST_F(LibrarySetupTest, the_setup_screen_waits_for_start_up_and_then_covers_the_content_without_a_library) {
    auto controller = makeController();
    closeLibrary();
    EXPECT_FALSE(controller->isShowingLibrarySetup()); // start-up has not looked for a library yet
    EXPECT_TRUE(controller->toolbarView().isVisible());

    finishStartUp();
    EXPECT_TRUE(coversTheContent(*controller));
    EXPECT_EQ(controller->librarySetupOverlay()->opacity(), 1); // at once, not faded in
    EXPECT_EQ(controller->librarySetupOverlay()->geometry(), controller->rect());
}

// Start-up that finds no library puts the set-up screen over the content before the first show; the end
// of start-up changes nothing, and the library opened from there brings back the toolbar with a search
// field that takes a click.
TEST_F(LibrarySetupTest, content_covered_before_the_first_show_comes_back_whole_with_the_opened_library) {
    closeLibrary();
    ContentViewController controller(*manager, clock, defaults, services());
    int screensMade = 0;
    controller.setLibrarySetupScreenFactory([&screensMade](auto) {
        ++screensMade;
        return new QWidget;
    });
    controller.resize(900, 600);
    controller.showLibrarySetupBeforeFirstShow();
    controller.show();
    ASSERT_TRUE(coversTheContent(controller));
    const LibrarySetupOverlay *overlay = controller.librarySetupOverlay();
    EXPECT_EQ(overlay->geometry(), controller.rect());
    finishStartUp();
    EXPECT_EQ(controller.librarySetupOverlay(), overlay);
    EXPECT_EQ(overlay->opacity(), 1);
    EXPECT_EQ(screensMade, 1);
    EXPECT_EQ(controller.toolbarView().findChild<QLineEdit *>(), nullptr) << "nothing laid out for the hidden toolbar";

    openLibrary(library);
    clock.advance(220ms); // the set-up screen's fade
    settle();             // and its removal
    ASSERT_TRUE(controller.toolbarView().isVisible());
    EXPECT_TRUE(controller.gridView().isVisible());
    QLineEdit &field = controller.toolbarView().searchField();
    const QWidget &box = *field.parentWidget();
    EXPECT_EQ(controller.childAt(box.mapTo(&controller, box.rect().center())), &field);
    EXPECT_TRUE(field.isVisible());
}

TEST_F(LibrarySetupTest, opening_a_library_fades_the_setup_screen_out_over_a_fifth_of_a_second) {
    auto controller = makeController();
    finishStartUp();
    closeLibrary();
    ASSERT_TRUE(coversTheContent(*controller));

    openLibrary(library);
    EXPECT_FALSE(controller->isShowingLibrarySetup());
    QPointer<LibrarySetupOverlay> overlay = controller->librarySetupOverlay();
    ASSERT_TRUE(overlay);
    clock.advance(100ms);
    EXPECT_GT(overlay->opacity(), 0);
    EXPECT_LT(overlay->opacity(), 1);
    clock.advance(120ms); // the frame after the fifth of a second
    EXPECT_FALSE(controller->librarySetupOverlay());
    EXPECT_TRUE(controller->toolbarView().isVisible());
    EXPECT_TRUE(controller->gridView().isVisible());
}

TEST_F(LibrarySetupTest, closing_the_open_library_shows_the_setup_screen_at_once_but_switching_never) {
    auto controller = makeController();
    finishStartUp();
    EXPECT_FALSE(controller->isShowingLibrarySetup());

    openLibrary(otherLibrary()); // the old library closes while the new one is opening
    EXPECT_FALSE(controller->isShowingLibrarySetup());
    EXPECT_FALSE(controller->librarySetupOverlay());

    closeLibrary();
    EXPECT_TRUE(coversTheContent(*controller));
}

TEST_F(LibrarySetupTest, the_library_the_screen_hands_over_is_opened) {
    auto controller = makeController();
    finishStartUp();
    closeLibrary();
    ASSERT_TRUE(onLibraryReady);

    const Library chosen = otherLibrary();
    onLibraryReady(chosen);
    ASSERT_TRUE(waitUntil([this] { return manager->isLoaded.get(); }));
    EXPECT_EQ(manager->currentLibrary.get()->id, chosen.id);
    settle();
    EXPECT_FALSE(controller->isShowingLibrarySetup());
}

// The setup screen covers the content on the page's colour in light and dark, with every text whole.
TEST_F(LibrarySetupTest, the_setup_screen_draws_in_light_and_dark) {
    auto controller = makeController();
    finishStartUp();
    closeLibrary();
    ASSERT_TRUE(controller->isShowingLibrarySetup());
    for (const bool dark : {false, true}) {
        Appearance::shared().setMode(dark ? AppearanceMode::dark : AppearanceMode::light);
        const QImage picture = controller->grab().toImage();
        EXPECT_TRUE(showsColors(picture, {{QStringLiteral("the screen's corner"), QPoint(4, controller->height() - 4),
                                           colors::pageBackground().resolve()}}))
            << (dark ? "in dark" : "in light");
        EXPECT_TRUE(labelsFit(*controller));
        saveScreenshot(picture, dark ? QStringLiteral("librarysetup-dark") : QStringLiteral("librarysetup-light"));
    }
    Appearance::shared().setMode(AppearanceMode::system);
}

} // namespace
} // namespace tarvel::test
