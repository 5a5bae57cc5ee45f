/*
 * Gives import tests a clock that can stop the worker's thread, and helpers that write source
 * files, import them and compare the library's folders with its asset list. The clock's time, gate
 * and counter share one mutex: a worker blocks inside now() while the test's thread sets the time,
 * asks whether it is held, and lets it go. Sources of each kind are written through writeSource.
 * The import helpers block on the manager's task with a time limit, and the SQL helpers open a
 * connection of their own.
 */
#include "importfixture.h"

#include "support/imagefixtures.h"
#include "support/libraryoperationrun.h"
#include "media/colorextractor.h"
#include "platform/blockingwait.h"
#include "storage/folderurl.h"
#include "storage/librarydatabase.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QThread>

namespace tarvel::test {

// The application's own thread passes straight through, so a test can read the time while the gate
// is closed. The time is read after the wait, so a held worker gets whatever was set meanwhile.
QDateTime WorkerClock::now() const {
    std::unique_lock lock(m_mutex);
    if (QThread::currentThread() != QCoreApplication::instance()->thread()) {
        m_waiting = m_gateClosed;
        // Waiting gives up the mutex, which lets setTime, isHolding and release run; the condition
        // sends a stray wake-up back to sleep.
        m_released.wait(lock, [this] { return !m_gateClosed; });
        m_waiting = false;
        // After releaseFor(2) the waiting look takes the counter from 2 to 1, the next one from 1
        // to 0 and closes the gate, and the third waits. At 0 nothing is counted.
        if (m_looksBeforeHolding > 0 && --m_looksBeforeHolding == 0)
            m_gateClosed = true;
    }
    return m_time;
}

ScheduledCall WorkerClock::callAfter(std::chrono::milliseconds delay, QObject *context,
                                     std::function<void()> work) {
    return m_timers.callAfter(delay, context, std::move(work));
}

void WorkerClock::setTime(const QDateTime &time) {
    std::lock_guard lock(m_mutex);
    m_time = time;
}

void WorkerClock::hold() {
    std::lock_guard lock(m_mutex);
    m_gateClosed = true;
}

bool WorkerClock::isHolding() const {
    std::lock_guard lock(m_mutex);
    return m_waiting;
}

void WorkerClock::release() {
    std::lock_guard lock(m_mutex);
    m_gateClosed = false;
    // A count left by releaseFor would otherwise close the gate again later.
    m_looksBeforeHolding = 0;
    m_released.notify_all();
}

void WorkerClock::releaseFor(int looks) {
    std::lock_guard lock(m_mutex);
    m_gateClosed = false;
    // The woken worker clears this flag only once it has the mutex; until then isHolding would
    // report the old wait as a new one.
    m_waiting = false; // until the worker waits at the next look
    m_looksBeforeHolding = looks;
    m_released.notify_all();
}

bool isFlatPaletteOf(const QStringList &palette, QColor color) {
    if (palette.size() != 1)
        return false;
    const std::optional<RgbColor> found = ColorExtractor::hexToRGB(palette.first());
    // The casts cut fractions off, so a channel can lose up to one step before the tolerance of 3
    // applies.
    return found && closeTo(qRgb(int(found->r * 255), int(found->g * 255), int(found->b * 255)), color, 3);
}

ImportTest::ImportTest()
    : defaults(folder.filePath(QStringLiteral("config/Tarvel.conf"))) {
    manager->setImportServices({&worker, &state, &sounds});
}

ImportTest::~ImportTest() {
    // Runs before the members are destroyed, so a worker still held in now() can go on.
    workerClock.release();
}

QString ImportTest::sourcePath(const QString &relativePath) const {
    return folder.filePath(QStringLiteral("sources/") + relativePath);
}

QString ImportTest::writeSource(const QString &relativePath, const QByteArray &bytes) const {
    const QString path = sourcePath(relativePath);
    QDir().mkpath(QFileInfo(path).absolutePath());
    EXPECT_TRUE(writeBytes(path, bytes)) << path.toStdString();
    return path;
}

QString ImportTest::writeImage(const QString &relativePath, const QImage &image, const char *format,
                               int quality) const {
    return writeSource(relativePath, encoded(image, format, quality));
}

QString ImportTest::writeFlatImage(const QString &relativePath, QSize size, QColor color) const {
    return writeImage(relativePath, flatImage(size, color), "png");
}

QString ImportTest::assetsFolder() const {
    return folderPath(*manager->assetsDirectory());
}

QString ImportTest::thumbnailsFolder() const {
    return folderPath(*manager->thumbnailsDirectory());
}

void ImportTest::expectEveryFileWithItsAsset() const {
    QSet<QString> assetFiles;
    QSet<QString> thumbnails;
    for (const Asset &asset : manager->assets.get()) {
        assetFiles.insert(asset.filePath);
        thumbnails.insert(asset.id.toString() + QStringLiteral(".jpg"));
    }
    // Comparing whole sets catches a stray file as well as a missing one.
    EXPECT_EQ(filesUnder(assetsFolder()), assetFiles);
    EXPECT_EQ(filesUnder(thumbnailsFolder()), thumbnails);
}

QString ImportTest::assetFile(const Asset &asset) const {
    return QDir(assetsFolder()).filePath(asset.filePath);
}

Library ImportTest::openNewLibrary(const QString &name) {
    const Library library = makeLibrary(name);
    EXPECT_TRUE(open(library));
    return library;
}

void ImportTest::runSqlOn(const Library &library, const QString &statement, const QList<SqliteValue> &arguments) {
    LibraryDatabase database;
    ASSERT_TRUE(database.openDatabase(library.databaseURL()));
    const VoidResult ran =
        database.dbPool()->write([&](SqliteConnection &db) { return db.execute(statement, arguments); });
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_TRUE(ran) << ran.error().toStdString();
}

QStringList ImportTest::notesIn(const Library &library) {
    LibraryDatabase database;
    EXPECT_TRUE(database.openDatabase(library.databaseURL()));
    const Result<QStringList> notes = database.dbPool()->read([](SqliteConnection &db) {
        return db.selectTexts(QStringLiteral("SELECT assetID || ' ' || filePath FROM assetFileJournal"));
    });
    EXPECT_TRUE(notes) << notes.error().toStdString();
    return notes ? *notes : QStringList();
}

Result<Asset> ImportTest::importFile(const QString &path, const ImportOptions &options) {
    return blockingWait(manager->importAsset(QUrl::fromLocalFile(path), options, false),
                        std::chrono::seconds(30));
}

void ImportTest::importFiles(const QStringList &paths, const ImportOptions &options) {
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls.append(QUrl::fromLocalFile(path));
    blockingWait(manager->importFiles(urls, options), std::chrono::seconds(60));
}

} // namespace tarvel::test
