#pragma once

// A library manager with no library open, its thumbnail cache and loader, and an asset grid of 1440 × 900
// shown on the offscreen screen: what the benchmarks of the grid and the content view drive. The grid's
// cells ask for thumbnails that never come, so figures are the views' own work. Needs a QApplication and
// the tarvel_browser target.

#include "browser/grid/assetgridservices.h"
#include "browser/grid/assetgridview.h"
#include "browser/grid/desktopservices.h"
#include "library/librarymanager.h"
#include "library/soundplayer.h"
#include "library/thumbnailcache.h"
#include "library/thumbnailloader.h"
#include "platform/notificationcenter.h"
#include "platform/systemclock.h"
#include "storage/databasemanager.h"
#include "storage/librarystore.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <memory>

namespace tarvel::bench {

struct GridBenchFixture {
    GridBenchFixture()
        : store(LibraryStore::Folders{folder.filePath(QStringLiteral("support")),
                                      folder.filePath(QStringLiteral("legacy"))},
                SystemClock::instance())
        , manager(LibraryManager::Dependencies{SystemClock::instance(), notifications, database, store, {}})
        , loader(cache) {
        grid = std::make_unique<AssetGridView>(AssetGridServices{manager, notifications, cache, loader,
                                                                 SystemClock::instance(), SoundPlayer::silent(),
                                                                 DesktopServices::system(),
                                                                 AssetGridPrompts::messageBoxes(), nullptr, {}});
        grid->resize(1440, 900);
        grid->show();
        QCoreApplication::processEvents();
    }

    QTemporaryDir folder;
    NotificationCenter notifications;
    DatabaseManager database;
    LibraryStore store;
    LibraryManager manager;
    ThumbnailCache cache;
    ThumbnailLoader loader;
    std::unique_ptr<AssetGridView> grid;
};

} // namespace tarvel::bench
