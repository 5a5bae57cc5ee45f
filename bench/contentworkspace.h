#pragma once

// The main window's content view and sidebar over a library of its own, as the benchmarks of edits and
// searches in a large library drive them. Header-only: every .cpp in this folder is a benchmark
// executable of its own.

#include "benchsupport.h"
#include "largelibraryfixture.h"

#include "browser/content/contentviewcontroller.h"
#include "browser/grid/assetgridcontentview.h"
#include "browser/grid/assetgridservices.h"
#include "browser/grid/assetgridview.h"
#include "browser/grid/desktopservices.h"
#include "browser/sidebar/sidebarservices.h"
#include "browser/sidebar/sidebarviewcontroller.h"
#include "library/soundplayer.h"
#include "library/thumbnailcache.h"
#include "library/thumbnailloader.h"
#include "platform/userdefaults.h"
#include "settings/appsettings.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QTemporaryDir>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

namespace tarvel::bench {

// A library with the main window's content view and sidebar open over it, 1440 × 900 on the offscreen
// screen. The views observe the default notification centre, as in the application.
class ContentWorkspace {
public:
    bool make(int assetCount) {
        if (!library.make(assetCount))
            return false;
        showViews();
        return content->gridView().shownAssets().size() == assetCount;
    }

    // The views shown over the library folder made before at `folder`, not opened yet, as the app's window
    // shows before it opens the library it had open last; false when there is no such library.
    bool makeBefore(const QString &folder) {
        if (!library.find(folder))
            return false;
        showViews();
        return true;
    }

    // The content view and the sidebar over the library's manager, in a window of their own, shown.
    void showViews() {
        LibraryManager &manager = *library.manager;
        AssetGridServices gridServices{manager,
                                       NotificationCenter::defaultCenter(),
                                       cache,
                                       loader,
                                       SystemClock::instance(),
                                       SoundPlayer::silent(),
                                       DesktopServices::system(),
                                       AssetGridPrompts::messageBoxes(),
                                       nullptr,
                                       {}};
        content =
            new ContentViewController(manager, SystemClock::instance(), defaults, gridServices, &window);
        sidebar = new SidebarViewController(
            SidebarServices{
                manager, settings, SystemClock::instance(), SoundPlayer::silent(), AssetGridPrompts::messageBoxes(),
                nullptr, {}, {}},
            &window);
        auto *layout = new QHBoxLayout(&window);
        layout->addWidget(sidebar);
        layout->addWidget(content, 1);
        window.resize(1440, 900);
        window.show();
        settle();
    }

    // Lets the pending change notification, the reload it requests and the database writes run out, and
    // deletes what was left for deletion, as the application's event loop does once control returns to it
    // (processEvents alone never does): a finished reload's watcher holds that pass's snapshot of the
    // library's list, and the next edit would copy every asset while it lived.
    void settle() {
        QElapsedTimer waited;
        waited.start();
        do {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        } while ((library.manager->isAssetsDidChangePending() || content->reloadPipeline().isBusy()) &&
                 waited.elapsed() < 60'000);
        library.drain();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Makes the window the active one, as the user's is: an open preview takes its keys (Escape among them)
    // only then.
    void activate() {
        window.activateWindow();
        waitFor([this] { return QApplication::activeWindow() == &window; });
        settle();
    }

    AssetGridContentView &grid() { return content->gridView().contentView(); }

    QTemporaryDir folder;
    UserDefaults defaults{folder.filePath(QStringLiteral("defaults.ini"))};
    AppSettings settings{defaults};
    LargeLibraryFixture library{NotificationCenter::defaultCenter()};
    ThumbnailCache cache;
    ThumbnailLoader loader{cache};
    QWidget window;
    ContentViewController *content = nullptr;
    SidebarViewController *sidebar = nullptr;
};

// The moment of the grid's first paint once `shows()` holds: when the user sees what they waited for.
class GridPaintProbe final : public QObject {
public:
    GridPaintProbe(ContentWorkspace &workspace, std::function<bool()> shows)
        : m_workspace(workspace)
        , m_shows(std::move(shows)) {
        workspace.grid().installEventFilter(this);
    }
    ~GridPaintProbe() override { m_workspace.grid().removeEventFilter(this); }

    // Runs the event loop until that paint (or a minute); the milliseconds from `start` to it, -1 for none.
    double waitFrom(std::chrono::steady_clock::time_point start) {
        QElapsedTimer waited;
        waited.start();
        while (!paintedAt && waited.elapsed() < 60'000)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        return paintedAt ? std::chrono::duration<double, std::milli>(*paintedAt - start).count() : -1;
    }

    std::optional<std::chrono::steady_clock::time_point> paintedAt;

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Paint && !paintedAt && m_shows())
            paintedAt = std::chrono::steady_clock::now();
        return false;
    }

private:
    ContentWorkspace &m_workspace;
    std::function<bool()> m_shows;
};

} // namespace tarvel::bench
