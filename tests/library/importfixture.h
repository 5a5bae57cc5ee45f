#pragma once

#include "settings/appsettings.h"
#include "settings/appstate.h"
#include "library/assetimportworker.h"
#include "library/soundplayer.h"
#include "librarymanagerfixture.h"
#include "platform/clock.h"
#include "platform/manualclock.h"
#include "platform/userdefaults.h"
#include "storage/sqlitevalue.h"

#include <QColor>
#include <QDateTime>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>
#include <QUrl>

#include <condition_variable>
#include <mutex>

namespace tarvel::test {

// The import worker's clock in these tests: a time the test sets, and a gate that holds the worker
// at its first look at the time (just before it copies a file) until the test lets it go, so that a
// test can change the library while a file is on its way in.
class WorkerClock final : public Clock {
public:
    explicit WorkerClock(QDateTime time)
        : m_time(std::move(time)) {}

    QDateTime now() const override;
    ScheduledCall callAfter(std::chrono::milliseconds delay, QObject *context,
                            std::function<void()> work) override;

    void setTime(const QDateTime &time);
    // From now on the next look at the time from a worker thread waits for release().
    void hold();
    bool isHolding() const; // a worker is waiting at the gate
    void release();
    // Lets `looks` looks through, the one waiting at the gate first, then holds the next one.
    void releaseFor(int looks);

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_released;
    QDateTime m_time;
    mutable bool m_gateClosed = false;
    mutable bool m_waiting = false;
    mutable int m_looksBeforeHolding = 0;
    ManualClock m_timers;
};

// A note of files on their way, written straight into a closed library's journal (see runSqlOn) as a
// process killed mid-import, or another hand, leaves one.
inline const QString noteStatement = QStringLiteral("INSERT INTO assetFileJournal (assetID, filePath) VALUES (?, ?)");

// Whether a palette is one colour close to `color`: thumbnails are JPEGs, which shift a flat colour by
// a step or two.
bool isFlatPaletteOf(const QStringList &palette, QColor color);

class RecordingSoundPlayer final : public SoundPlayer {
public:
    void play(SoundEvent event) override { played.append(event); }
    QList<SoundEvent> played;
};

// A library manager over a real database, with the import worker, settings and application state of
// its own, and source files made in a temporary folder.
class ImportTest : public LibraryManagerTest {
protected:
    ImportTest();
    ~ImportTest() override;

    // The month folder of imports in these tests.
    static constexpr const char *importMonth = "2025/03";

    // Source files, in the temporary folder's "sources" (sub-folders are made as needed).
    QString sourcePath(const QString &relativePath) const;
    QString writeSource(const QString &relativePath, const QByteArray &bytes) const;
    QString writeImage(const QString &relativePath, const QImage &image, const char *format,
                       int quality = -1) const;
    QString writeFlatImage(const QString &relativePath, QSize size, QColor color) const;

    // The open library's folders, and an asset's file in it.
    QString assetsFolder() const;
    QString thumbnailsFolder() const;
    QString assetFile(const Asset &asset) const;
    // Every file of the open library belongs to one of its assets, and every asset has its file and thumbnail.
    void expectEveryFileWithItsAsset() const;

    Library openNewLibrary(const QString &name);
    // Runs `statement` on the closed library's database through a connection of its own.
    void runSqlOn(const Library &library, const QString &statement, const QList<SqliteValue> &arguments = {});
    // The notes of files on their way that the closed library's journal holds, as "id path".
    QStringList notesIn(const Library &library);
    Result<Asset> importFile(const QString &path, const ImportOptions &options = {});
    void importFiles(const QStringList &paths, const ImportOptions &options = {});

    UserDefaults defaults;
    AppSettings settings{defaults};
    AppState state;
    RecordingSoundPlayer sounds;
    WorkerClock workerClock{QDateTime(QDate(2025, 3, 15), QTime(12, 0), Qt::UTC)};
    AssetImportWorker worker{settings, workerClock};
};

} // namespace tarvel::test
