#pragma once

#include "library/captureinboxcontrol.h"
#include "library/labelanalysiscontrol.h"
#include "library/librarymanager.h"
#include "library/libraryservices.h"
#include "library/textembeddingcontrol.h"
#include "library/thumbnailcachecontrol.h"
#include "library/visioninferencecontrol.h"
#include "library/visionservercontrol.h"
#include "model/library.h"
#include "platform/consolecapture.h"
#include "platform/manualclock.h"
#include "platform/notificationcenter.h"
#include "storage/databasemanager.h"
#include "storage/librarystore.h"
#include "support/waituntil.h"

#include <QObject>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>

// What the library manager tests share: a manager over a real database service and registry in a temporary
// folder, a manual clock, its own notification center, and recording stand-ins for the services of other
// subsystems, all writing into one ordered log.
namespace tarvel::test {

// Console lines, notifications and service calls in the order they happened. Console lines are collected
// up to each noted event, so they fall into place among the others.
class EventLog final {
public:
    void note(const QString &event);
    QStringList events();
    // Forgets everything so far.
    void clear();

private:
    void takeConsoleLines();

    ConsoleCapture m_console;
    qsizetype m_consoleLinesTaken = 0;
    QStringList m_events;
};

// Records each call as "<service>.<operation>"; the asynchronous ones really suspend before they return.
class RecordingServices final : public ThumbnailCacheControl,
                                public VisionServerControl,
                                public TextEmbeddingControl,
                                public LabelAnalysisControl,
                                public CaptureInboxControl,
                                public VisionInferenceControl {
public:
    RecordingServices(EventLog &log, Clock &clock)
        : m_log(log)
        , m_clock(clock) {}

    LibraryServices services();
    // Whether a recorded call is still in its pause.
    bool hasSuspendedCalls() const { return m_suspendedCalls > 0; }

    void removeAll() override;
    void removeImages(const Uuid &assetID) override;
    QCoro::Task<void> prestartVisionServer() override;
    QCoro::Task<void> stopServer() override;
    QCoro::Task<QList<Uuid>> loadEmbeddingCache(QList<std::pair<Uuid, QByteArray>> embeddings) override;
    QCoro::Task<void> clearEmbeddingCache() override;
    QCoro::Task<void> enqueueBatch(QList<ProcessingItem> items) override;
    QCoro::Task<void> removePendingItems(Uuid assetID) override;
    QCoro::Task<void> stopProcessing() override;
    QCoro::Task<void> setResultHandler(ResultHandler handler) override;
    QCoro::Task<void> startProcessingIfNeeded() override;
    // A vision model is selected; an analysis runs until its loop is cancelled (the clock never gets to its
    // end), so a queued asset stays under analysis while the test looks.
    std::optional<QString> resolveSelectedModelId() override;
    QCoro::Task<std::optional<VisionError>> startServer() override;
    QCoro::Task<std::optional<VisionError>> ensureServerHealthy(QString reason,
                                                               std::chrono::milliseconds timeout) override;
    QCoro::Task<Analysis> analyzeImage(QUrl imageFile, CancellationToken token) override;
    QCoro::Task<QString> serverStateSummary() override;
    QCoro::Task<QStringList> recentServerLogLines() override;

    QList<ProcessingItem> labelAnalysisBatch;
    ResultHandler labelResultHandler;
    QList<std::pair<Uuid, QByteArray>> embeddingCache;
    // Runs inside clearEmbeddingCache, which closing a library awaits after its database has closed; the
    // close then stays suspended long enough for the main thread's queued work to run.
    std::function<void()> whileClearingEmbeddings;
    // Runs inside stopServer, which closing a library awaits before its database closes; in the application
    // the server's stop takes up to seconds.
    std::function<void()> whileStoppingVisionServer;

private:
    QCoro::Task<void> recordAsync(QString event,
                                  std::chrono::milliseconds suspension = std::chrono::milliseconds(1));

    EventLog &m_log;
    Clock &m_clock;
    int m_suspendedCalls = 0;
};

class LibraryManagerTest : public ::testing::Test {
protected:
    LibraryManagerTest();
    ~LibraryManagerTest() override;

    // A library in the temporary folder whose folder does not exist yet.
    Library makeLibrary(const QString &name) const;
    QString libraryPath(const Library &library) const;

    VoidResult open(const Library &library);
    void close();
    // Runs the event loop until `condition` holds; false after five seconds.
    static bool waitUntil(const std::function<bool()> &condition) {
        // The time-out is named: the capture tests that share this fixture see another waitUntil too.
        return test::waitUntil(condition, std::chrono::seconds(5));
    }

    // The log without what the storage layer prints of its own and without the embedding loading, which
    // runs beside the open and so has no fixed place in it.
    QStringList orderedEvents();
    int postsOf(const QString &name);

    QTemporaryDir folder;
    ManualClock clock;
    NotificationCenter notifications;
    EventLog log;
    RecordingServices recording{log, clock};
    DatabaseManager database;
    std::unique_ptr<LibraryStore> store;
    std::unique_ptr<LibraryManager> manager;
    QObject observer;
};

} // namespace tarvel::test
