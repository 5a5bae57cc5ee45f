#pragma once

// The app as a user starts it, in a process of its own, for the benchmarks that time it from outside: its
// library folders, the registry that reopens one at start, the environment that keeps its settings in a
// folder of the benchmark's, and the servers a desktop session has. Header-only: every .cpp in this folder is
// a benchmark executable of its own.

#include "browser/content/assetfiltering.h"
#include "media/thumbnailfiles.h"
#include "platform/apppaths.h"
#include "platform/systemclock.h"
#include "storage/folderurl.h"
#include "storage/librarydatabase.h"
#include "storage/librarystore.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <cstdio>
#include <map>
#include <optional>

namespace tarvel::bench {

// Thumbnail files written for the newest assets: more than the first screen of the grid shows.
inline constexpr int firstScreenThumbnails = 400;

// The support folder's registry names `libraryFolder` as the current library, as after a run of the app
// that had it open.
inline bool registerCurrentLibrary(const QString &root, const QString &libraryFolder) {
    const AppPaths::ScopedOverride paths(root);
    LibraryStore store(LibraryStore::Folders::application(), SystemClock::instance());
    const Result<Library> library = store.openExistingLibrary(folderURL(libraryFolder));
    if (!library)
        return false;
    store.recordCurrentLibrary(*library);
    return true;
}

// The environment of a launch whose support and configuration folders (settings, library registry, logs) lie
// under `root`, on the window system `platform`; a display and a session bus when named.
inline QProcessEnvironment appEnvironment(const QString &root, const QString &platform, const QString &display,
                                          const QString &sessionBus) {
    const QDir folder(root);
    folder.mkpath(QStringLiteral("tmp"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), folder.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("TMPDIR"), folder.filePath(QStringLiteral("tmp")));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    if (!display.isEmpty())
        environment.insert(QStringLiteral("DISPLAY"), display);
    if (!sessionBus.isEmpty())
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), sessionBus);
    return environment;
}

// Asks `process` to end and waits `graceMilliseconds` for it, then kills it.
inline void endProcess(QProcess &process, int graceMilliseconds) {
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(graceMilliseconds)) {
        process.kill();
        process.waitForFinished();
    }
}

// A server the app needs, taken from the environment variable that names it or else started here and stopped
// with this object. A started server prints what its clients need as its first line, which `printedPrefix`
// completes into the variable's value.
class SessionServer {
public:
    SessionServer(const char *variable, const QString &program, const QStringList &arguments,
                  const QString &printedPrefix = {}) {
        m_address = qEnvironmentVariable(variable);
        if (!m_address.isEmpty())
            return;
        const QString executable = QStandardPaths::findExecutable(program);
        if (executable.isEmpty())
            return;
        m_server.start(executable, arguments);
        if (m_server.waitForReadyRead(20'000))
            m_address = printedPrefix + QString::fromLatin1(m_server.readLine().trimmed());
    }
    ~SessionServer() { endProcess(m_server, 5'000); }
    // What the clients' environment variable takes; empty when there is no such server.
    QString address() const { return m_address; }

private:
    QProcess m_server;
    QString m_address;
};

// The session bus the app's launches use: the one DBUS_SESSION_BUS_ADDRESS names or a private dbus-daemon.
// Without any bus, libdbus forks the process to look for dbus-launch when Qt's accessibility or the app asks
// for the bus, a cost no desktop session has.
inline SessionServer sessionBus() {
    return SessionServer("DBUS_SESSION_BUS_ADDRESS", QStringLiteral("dbus-daemon"),
                         {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
}

// Thumbnail files, as the app writes them (JPEGs up to 1200 pixels), for the assets the grid shows
// first: the newest added.
inline bool writeFirstThumbnails(const QString &libraryFolder) {
    LibraryDatabase database;
    if (!database.openDatabase(QUrl::fromLocalFile(QDir(libraryFolder).filePath(QStringLiteral("tarvel.sqlite")))))
        return false;
    const Result<AssetList> loaded = database.fetchAllAssets();
    if (!loaded)
        return false;
    QList<Asset> assets = loaded->toList();
    assetfiltering::sortAssets(assets, assetfiltering::SortKey::dateAdded);
    std::map<std::pair<qint64, qint64>, QByteArray> encodedBySize;
    const QString folder = QDir(libraryFolder).filePath(QStringLiteral("Library/Thumbnails"));
    for (const Asset &asset : assets.mid(0, firstScreenThumbnails)) {
        const QString path = ThumbnailFiles::smallFilePath(folder, asset.id);
        if (QFile::exists(path))
            continue;
        QByteArray &bytes = encodedBySize[{asset.width, asset.height}];
        if (bytes.isEmpty()) {
            const QSize size = QSize(int(asset.width), int(asset.height))
                                   .scaled(ThumbnailFiles::smallMaxPixelSize, ThumbnailFiles::smallMaxPixelSize,
                                           Qt::KeepAspectRatio);
            QImage image(size.isValid() ? size : QSize(1200, 800), QImage::Format_RGB32);
            QPainter painter(&image);
            QLinearGradient gradient(0, 0, image.width(), image.height());
            gradient.setColorAt(0, QColor(30, 90, 160));
            gradient.setColorAt(1, QColor(220, 170, 60));
            painter.fillRect(image.rect(), gradient);
            painter.end();
            QBuffer buffer(&bytes);
            image.save(&buffer, "JPEG", 90);
        }
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return false;
    }
    return true;
}

// A library folder around a database made by database_bench (or the one `database` names), with the
// thumbnails of its first screen.
inline std::optional<QString> makeLibraryFolder(const QString &folder, const std::optional<QString> &database) {
    QDir dir(folder);
    if (!dir.mkpath(QStringLiteral("Library/Assets")) || !dir.mkpath(QStringLiteral("Library/Thumbnails")))
        return std::nullopt;
    const QString target = dir.filePath(QStringLiteral("tarvel.sqlite"));
    if (database) {
        if (!QFile::link(QFileInfo(*database).absoluteFilePath(), target))
            return std::nullopt;
    } else {
        // database_bench makes a whole library folder; only its database is taken from it.
        const QString maker = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("database_bench"));
        const QString made = dir.filePath(QStringLiteral("Made"));
        std::fprintf(stderr, "Building a library of 100,000 assets with %s...\n", qPrintable(maker));
        if (QProcess::execute(maker, {QStringLiteral("--make-library"), made}) != 0 ||
            !QFile::rename(QDir(made).filePath(QStringLiteral("tarvel.sqlite")), target) ||
            !QDir(made).removeRecursively())
            return std::nullopt;
    }
    if (!writeFirstThumbnails(folder))
        return std::nullopt;
    return folder;
}

} // namespace tarvel::bench
