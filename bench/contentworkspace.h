#pragma once

// The main window's content view and sidebar over a library of its own, as the benchmarks of edits and
// searches in a large library drive them. Header-only: every .cpp in this folder is a benchmark
// executable of its own.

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

namespace tarvel::bench {

// A library with the main window's content view and sidebar open over it, 1440 × 900 on the offscreen
// screen. The views observe the default notification centre, as in the application.
class ContentWorkspace {
public:
    bool make(int assetCount) {
        if (!library.make(assetCount))
            return false;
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
                manager, settings, SystemClock::instance(), SoundPlayer::silent(), nullptr, {}, {}},
            &window);
        auto *layout = new QHBoxLayout(&window);
        layout->addWidget(sidebar);
        layout->addWidget(content, 1);
        window.resize(1440, 900);
        window.show();
        settle();
        return content->gridView().assets().size() == assetCount;
    }

    // Lets the pending change notification, the reload it requests and the database writes run out.
    void settle() {
        QElapsedTimer waited;
        waited.start();
        do {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        } while ((library.manager->isAssetsDidChangePending() || content->reloadPipeline().isBusy()) &&
                 waited.elapsed() < 60'000);
        library.drain();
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

} // namespace tarvel::bench
