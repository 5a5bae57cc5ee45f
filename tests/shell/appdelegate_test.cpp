/*
 * Tests the order of the application's start and end, and the choice of the library opened at
 * start. AppDelegate gets its work as a Steps structure, and here each step appends a word to
 * calls, so comparing that list with the expected one checks both which steps ran and in what
 * sequence. The choice is tested apart from it, with chooseInitialLibrary on a LibraryStore in a
 * temporary folder.
 */
#include "shell/appdelegate.h"
#include "shell/initiallibrary.h"
#include "library/librarynotification.h"
#include "platform/manualclock.h"
#include "platform/notificationcenter.h"
#include "storage/folderurl.h"
#include "storage/librarystore.h"
#include "support/waituntil.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QSignalSpy>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace tarvel;

namespace {

// ---- Launch order ----

struct AppDelegateFixture : ::testing::Test {
    // Leaves afterFirstPaint and saveEditsAndCloseLibrary unset; tests that need them set them
    // before handing the steps over. The lambdas point back to the fixture, so a delegate given
    // these steps must not outlive it; as a local of the test body it does not.
    AppDelegate::Steps recordingSteps(std::optional<Library> library = std::nullopt) {
        AppDelegate::Steps steps;
        steps.startLogging = [this] { calls << QStringLiteral("log"); };
        steps.listenForOtherLaunches = [this] { calls << QStringLiteral("listen"); };
        steps.reconcileCaptureBridge = [this] { calls << QStringLiteral("bridge"); };
        steps.removeLeftoverTemporaryFiles = [this] {
            calls << QStringLiteral("remove leftovers");
        };
        // co_return makes the lambda a coroutine; without it the body would reach its end and
        // return no Task. With no co_await inside, it finishes in one go.
        steps.fetchRemoteConfig = [this]() -> QCoro::Task<void> {
            calls << QStringLiteral("fetch");
            co_return;
        };
        steps.buildMenu = [this] { calls << QStringLiteral("menu"); };
        steps.showMainWindow = [this] { calls << QStringLiteral("window"); };
        steps.bringMainWindowToFront = [this] { calls << QStringLiteral("front"); };
        steps.chooseInitialLibrary = [this, library] {
            calls << QStringLiteral("choose");
            return library;
        };
        steps.openLibrary = [this](Library opened) -> QCoro::Task<void> {
            calls << QStringLiteral("open ") + opened.name;
            co_return;
        };
        steps.updateMenuState = [this] { calls << QStringLiteral("menu state"); };
        steps.logTermination = [this] { calls << QStringLiteral("log end"); };
        steps.stopCaptureBridge = [this] { calls << QStringLiteral("stop bridge"); };
        steps.cancelBackgroundWork = [this] { calls << QStringLiteral("cancel work"); };
        steps.stopInferenceServers = [this]() -> QCoro::Task<void> {
            calls << QStringLiteral("stop servers");
            co_return;
        };
        steps.waitForBackgroundWork = [this] {
            calls << QStringLiteral("wait for work");
            // Read through the fixture when the step runs, so a test can still change it after the
            // steps are made.
            return backgroundWorkEnds;
        };
        steps.removeTemporaryFiles = [this] {
            calls << QStringLiteral("remove temporary");
        };
        return steps;
    }

    NotificationCenter notifications;
    QStringList calls;
    bool backgroundWorkEnds = true;
};

TEST_F(AppDelegateFixture, launch_shows_the_window_before_the_library_opens_and_announces_the_resolution_once) {
    QObject owner;
    int resolutions = 0;
    // The observer also writes to calls, so the position of the notification among the steps is
    // checked, not just its count.
    notifications.observe(LibraryNotification::initialLibraryResolutionDidComplete, &owner, [&](const auto &) {
        ++resolutions;
        calls << QStringLiteral("resolved");
    });
    Library library;
    library.name = QStringLiteral("Moodboard");
    AppDelegate delegate(notifications, recordingSteps(library));
    QSignalSpy resolved(&delegate, &AppDelegate::initialLibraryResolved);
    delegate.launch();
    // wait notices only a signal that arrives after it starts; the size check covers one already
    // sent inside launch. The spy must therefore exist before launch is called.
    ASSERT_TRUE(resolved.wait(int(test::generousWait.count())) || resolved.size() == 1);

    // afterFirstPaint is unset here, and the work it would delay runs right after the window step,
    // ahead of the choice of library.
    EXPECT_EQ(calls, (QStringList{QStringLiteral("log"), QStringLiteral("menu"), QStringLiteral("window"),
                                  QStringLiteral("remove leftovers"), QStringLiteral("listen"),
                                  QStringLiteral("bridge"), QStringLiteral("fetch"), QStringLiteral("choose"),
                                  QStringLiteral("open Moodboard"), QStringLiteral("menu state"),
                                  QStringLiteral("resolved")}));
    EXPECT_EQ(resolutions, 1);
}

// The first frame shows neither the single-instance socket, the capture bridge nor the remote
// configuration: they start once the window has painted it, while the library resolution does not wait.
TEST_F(AppDelegateFixture, the_launch_socket_the_capture_bridge_and_the_remote_configuration_start_after_the_first_paint) {
    AppDelegate::Steps steps = recordingSteps();
    std::function<void()> afterPaint;
    // Keeps the work instead of running it, which holds the launch at the moment before the first
    // paint until the test calls afterPaint.
    steps.afterFirstPaint = [&afterPaint](std::function<void()> work) { afterPaint = std::move(work); };
    AppDelegate delegate(notifications, std::move(steps));
    QSignalSpy resolved(&delegate, &AppDelegate::initialLibraryResolved);
    delegate.launch();
    ASSERT_TRUE(resolved.wait(int(test::generousWait.count())) || resolved.size() == 1);
    // The resolution has completed at this point while the delayed work has not begun, so opening
    // the library does not depend on the paint.
    EXPECT_FALSE(calls.contains(QStringLiteral("remove leftovers")));
    EXPECT_FALSE(calls.contains(QStringLiteral("listen")));
    EXPECT_FALSE(calls.contains(QStringLiteral("bridge")));
    EXPECT_FALSE(calls.contains(QStringLiteral("fetch")));
    ASSERT_TRUE(afterPaint);

    afterPaint();
    // fetch is the last of the four delayed steps, so once it is recorded the list compared below
    // is complete.
    ASSERT_TRUE(test::waitUntil([this] { return calls.contains(QStringLiteral("fetch")); }));
    EXPECT_EQ(calls.mid(calls.indexOf(QStringLiteral("remove leftovers"))),
              (QStringList{QStringLiteral("remove leftovers"), QStringLiteral("listen"),
                           QStringLiteral("bridge"), QStringLiteral("fetch")}));
}

TEST_F(AppDelegateFixture, a_first_run_without_a_library_still_updates_the_menu_and_announces_the_resolution) {
    AppDelegate delegate(notifications, recordingSteps());
    QSignalSpy resolved(&delegate, &AppDelegate::initialLibraryResolved);
    delegate.launch();
    ASSERT_TRUE(resolved.wait(int(test::generousWait.count())) || resolved.size() == 1);
    // The opening step records open followed by a name, so the joined text is searched; no other
    // step's word contains open.
    EXPECT_FALSE(calls.join(QLatin1Char('|')).contains(QStringLiteral("open")));
    EXPECT_TRUE(calls.contains(QStringLiteral("menu state")));
}

TEST_F(AppDelegateFixture, only_a_tarvel_link_in_any_case_brings_the_window_to_the_front_once) {
    AppDelegate delegate(notifications, recordingSteps());
    // Neither URL has the tarvel scheme: one is https and the other has none. The return value
    // tells whether a link was taken, and two matching links in one call still raise the window
    // once.
    EXPECT_FALSE(delegate.openURLs({QUrl(QStringLiteral("https://tarvel.app")), QUrl(QStringLiteral("nothing"))}));
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_TRUE(delegate.openURLs({QUrl(QStringLiteral("TarVel:")), QUrl(QStringLiteral("tarvel://open?x=1"))}));
    EXPECT_EQ(calls, QStringList{QStringLiteral("front")});
}

TEST_F(AppDelegateFixture, termination_cancels_the_background_work_before_the_servers_stop_and_waits_for_it_last) {
    for (const bool ends : {true, false}) {
        calls.clear();
        backgroundWorkEnds = ends;
        AppDelegate delegate(notifications, recordingSteps());
        // terminate passes on what waitForBackgroundWork returned, and the temporary files are
        // removed in both cases.
        EXPECT_EQ(QCoro::waitFor(delegate.terminate()), ends) << "whether the process may wait for the rest";
        EXPECT_EQ(calls, (QStringList{QStringLiteral("log end"), QStringLiteral("stop bridge"),
                                      QStringLiteral("cancel work"), QStringLiteral("stop servers"),
                                      QStringLiteral("wait for work"), QStringLiteral("remove temporary")}));
    }
}

TEST_F(AppDelegateFixture, termination_saves_the_waiting_edits_and_closes_the_library_once_the_servers_stopped) {
    AppDelegate::Steps steps = recordingSteps();
    // Has to be set before the steps are moved into the delegate. When it is unset, as in the test
    // above, termination goes straight from stopping the servers to waiting for the work.
    steps.saveEditsAndCloseLibrary = [this]() -> QCoro::Task<void> {
        calls << QStringLiteral("save and close");
        co_return;
    };
    AppDelegate delegate(notifications, std::move(steps));
    EXPECT_TRUE(QCoro::waitFor(delegate.terminate()));
    EXPECT_EQ(calls, (QStringList{QStringLiteral("log end"), QStringLiteral("stop bridge"),
                                  QStringLiteral("cancel work"), QStringLiteral("stop servers"),
                                  QStringLiteral("save and close"), QStringLiteral("wait for work"),
                                  QStringLiteral("remove temporary")}));
}

// ---- Which library start-up opens ----

struct InitialLibraryFixture : ::testing::Test {
    InitialLibraryFixture()
        : store({QDir(root.path()).filePath(QStringLiteral("support")),
                 QDir(root.path()).filePath(QStringLiteral("legacy"))},
                clock) {}

    Library make(const QString &name) {
        const Result<Library> library =
            store.createLibrary(name, folderURL(QDir(root.path()).filePath(name)), LibraryColor::blue);
        EXPECT_TRUE(bool(library));
        return *library;
    }

    // root and clock must stay above store, whose constructor arguments use both; on destruction
    // the store goes first and the folder last.
    QTemporaryDir root;
    ManualClock clock;
    LibraryStore store;
};

TEST_F(InitialLibraryFixture, a_first_run_opens_nothing) { EXPECT_EQ(chooseInitialLibrary(store), std::nullopt); }

TEST_F(InitialLibraryFixture, the_current_library_comes_first_when_its_folder_exists) {
    const Library older = make(QStringLiteral("Older"));
    const Library current = make(QStringLiteral("Current"));
    store.recordCurrentLibrary(older);
    // The library recorded last is the current one; both folders exist, so the older one must
    // lose.
    store.recordCurrentLibrary(current);
    EXPECT_EQ(chooseInitialLibrary(store)->id, current.id);
}

TEST_F(InitialLibraryFixture, a_deleted_current_library_is_skipped_for_the_first_recent_one_that_exists) {
    const Library kept = make(QStringLiteral("Kept"));
    const Library gone = make(QStringLiteral("Gone"));
    store.recordCurrentLibrary(kept);
    store.recordCurrentLibrary(gone);
    // Deletes the folder but not its entry in the store, so the store still names gone as current
    // and the choice has to check the disk.
    QDir(folderPath(gone.path)).removeRecursively();
    EXPECT_EQ(chooseInitialLibrary(store)->id, kept.id);
    EXPECT_EQ(store.currentLibrary()->id, gone.id) << "the registry is left as it is";
}

} // namespace
