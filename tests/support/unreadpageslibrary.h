#pragma once

#include "library/librarymanager.h"
#include "media/thumbnailfiles.h"
#include "platform/blockingwait.h"
#include "platform/manualclock.h"
#include "platform/notificationcenter.h"
#include "storage/databasemanager.h"
#include "storage/folderurl.h"
#include "storage/librarystore.h"
#include "support/programenvironment.h"
#include "support/sampleasset.h"

#include <QDir>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <functional>

// Header-only, as the support library sits below the library layer: the quit test and the quit benchmark
// include it. Both need a QGuiApplication (the pages are drawn with a font).

namespace tarvel::test {

// A page of small print: reading it takes the text recognition far longer than a quit may.
inline QImage pageOfText(int number) {
    QImage page(2400, 3200, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(26);
    painter.setFont(font);
    painter.setPen(Qt::black);
    for (int line = 0; line < 95; ++line)
        painter.drawText(60, 60 + line * 33,
                         QStringLiteral("Page %1 line %2: the quick brown fox jumps over the lazy dog, "
                                        "checkout total 42.50 pay now")
                             .arg(number)
                             .arg(line));
    return page;
}

// A library named `name` in `folder`, current in the registry of `dataHome`, with `settings`: the library
// the program reopens at start-up. `fill` puts the assets in it (each file in the library's folder, its row
// through `database`, added at `now`) and answers as this does: an empty text, or what went wrong.
using LibraryFill = std::function<QString(DatabaseManager &database, const QString &folder, const QDateTime &now)>;
inline QString makeReopenedLibrary(const QString &dataHome, const QString &folder, const QString &name,
                                   const LibrarySettings &settings, const LibraryFill &fill) {
    ManualClock clock;
    NotificationCenter notifications;
    DatabaseManager database;
    LibraryStore store({QDir(dataHome).filePath(QStringLiteral("Tarvel")), QDir(dataHome).filePath(QStringLiteral("Quarn"))},
                       clock);
    LibraryManager manager({clock, notifications, database, store, {}});
    const Result<Library> library = store.createLibrary(name, folderURL(folder), LibraryColor::blue);
    if (!library)
        return library.error();
    if (const VoidResult saved = LibraryStore::saveSettings(*library, settings); !saved)
        return saved.error();
    const VoidResult opened = blockingWait(manager.openLibrary(*library));
    if (!opened)
        return opened.error();
    const QString filled = fill(database, folder, clock.now());
    blockingWait(manager.closeLibrary());
    return filled;
}

// A library in `folder`, current in the registry of `dataHome`, whose three pages are not analysed yet:
// the program queues them for recognition as it opens the library at start-up (and for the vision model
// too, when `settings` ask for the untagged to be queued at open). An empty text, or what went wrong.
inline QString makeLibraryOfUnreadPages(const QString &dataHome, const QString &folder,
                                        const LibrarySettings &settings = {}) {
    return makeReopenedLibrary(
        dataHome, folder, QStringLiteral("Scans"), settings,
        [](DatabaseManager &database, const QString &folder, const QDateTime &now) -> QString {
            for (int number = 1; number <= 3; ++number) {
                const QString name = QStringLiteral("page-%1").arg(number);
                const Asset asset = plainImageAsset(name, QStringLiteral("2026/03/") + name + QStringLiteral(".png"), now);
                const QImage page = pageOfText(number);
                QDir().mkpath(folder + QStringLiteral("/Library/Assets/2026/03"));
                if (!page.save(folder + QStringLiteral("/Library/Assets/") + asset.filePath))
                    return QStringLiteral("cannot save ") + asset.filePath;
                if (!page.scaledToWidth(200).save(
                        ThumbnailFiles::smallFilePath(folder + QStringLiteral("/Library/Thumbnails"), asset.id)))
                    return QStringLiteral("cannot save the thumbnail of ") + asset.filePath;
                if (!blockingWait(database.insertAsset(asset)))
                    return QStringLiteral("cannot record ") + asset.filePath;
            }
            return QString();
        });
}

// The environment of a program run on that library, its data in `root` (as `dataHome` "data"): its own
// folders (programEnvironment), no screen, and once start-up has opened the library (and queued its
// pages), the program closes its window.
inline QProcessEnvironment unreadPagesProgramEnvironment(const QString &root) {
    QProcessEnvironment environment = programEnvironment(root);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("TARVEL_EXIT_AFTER_LAUNCH"), QStringLiteral("1"));
    return environment;
}

// Starts `app` with `environment`, its standard output and errors kept in "tarvel-output.txt" and
// "tarvel-errors.txt" of `root`.
inline void startProgramLoggingTo(QProcess &program, const QString &app, const QProcessEnvironment &environment,
                                  const QString &root) {
    program.setProcessEnvironment(environment);
    program.setStandardOutputFile(QDir(root).filePath(QStringLiteral("tarvel-output.txt")));
    program.setStandardErrorFile(QDir(root).filePath(QStringLiteral("tarvel-errors.txt")));
    program.start(app, {});
}

} // namespace tarvel::test
