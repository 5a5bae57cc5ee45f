/*
 * Builds a library manager on a temporary set-up and records what it does as one ordered list of
 * events. RecordingServices stands in for the manager's services and notes calls in the EventLog,
 * which also takes in console lines, posted notifications and changes of the current library, so a
 * test can compare the order across all these sources. The constructor attaches the observers and
 * then empties the log, and the destructor waits for background work that still uses the services.
 * Tests open and close libraries through blocking helpers and read the result with orderedEvents()
 * or postsOf().
 */
#include "librarymanagerfixture.h"

#include "library/librarynotification.h"
#include "platform/blockingwait.h"
#include "platform/cancellationerror.h"
#include "storage/folderurl.h"
#include "support/librarymanagertestseam.h"

#include <QCoreApplication>
#include <QCoro/QCoroTimer>
#include <QDir>

namespace tarvel::test {

using namespace std::chrono_literals;

// Console lines are fetched on demand, so those printed before this event must be taken over
// first. If "x" was printed and then "y" is noted, the list reads x, y; without the first step the
// two would be swapped.
void EventLog::note(const QString &event) {
    takeConsoleLines();
    m_events.append(event);
}

// Fetches once more, for lines printed since the last noted event.
QStringList EventLog::events() {
    takeConsoleLines();
    return m_events;
}

// The console keeps its lines; moving the mark to their end is what stops the old ones from coming
// back at the next fetch.
void EventLog::clear() {
    m_consoleLinesTaken = m_console.lines().size();
    m_events.clear();
}

void EventLog::takeConsoleLines() {
    const QStringList lines = m_console.lines();
    for (qsizetype i = m_consoleLinesTaken; i < lines.size(); ++i)
        m_events.append(lines[i]);
    m_consoleLinesTaken = lines.size();
}

// One object plays all the services, and the manager is handed pointers to it, so it has to
// outlive the manager.
LibraryServices RecordingServices::services() {
    LibraryServices services{this, this, this, this, this};
    services.visionInference = this;
    return services;
}

// A QCoro task runs up to its first suspension as soon as it is called, so the event is logged at
// the call, even if the caller does not await it. The counter covers the pause that follows and
// lets the fixture's destructor see calls that have not ended. The event is taken by value because
// the coroutine outlives the caller's expression.
QCoro::Task<void> RecordingServices::recordAsync(QString event, std::chrono::milliseconds suspension) {
    m_log.note(event);
    ++m_suspendedCalls;
    co_await QCoro::sleepFor(suspension);
    --m_suspendedCalls;
}

void RecordingServices::removeAll() {
    m_log.note(QStringLiteral("thumbnailCache.removeAll"));
}

void RecordingServices::removeImages(const Uuid &assetID) {
    m_log.note(QStringLiteral("thumbnailCache.removeImages ") + assetID.toString());
}

QCoro::Task<void> RecordingServices::prestartVisionServer() {
    return recordAsync(QStringLiteral("visionServer.prestartVisionServer"));
}

// The hook runs during the call and before the event is noted, so whatever it logs comes ahead of
// the stopServer entry.
QCoro::Task<void> RecordingServices::stopServer() {
    if (whileStoppingVisionServer)
        whileStoppingVisionServer();
    return recordAsync(QStringLiteral("visionServer.stopServer"));
}

QCoro::Task<QList<Uuid>>
RecordingServices::loadEmbeddingCache(QList<std::pair<Uuid, QByteArray>> embeddings) {
    // Stored before the pause, so a test can see the embeddings while the call is still suspended.
    embeddingCache = embeddings;
    co_await recordAsync(QStringLiteral("textEmbedding.loadEmbeddingCache"));
    co_return {};
}

// The cache is emptied at once. With a hook set, the hook runs first and the call then stays
// suspended for 50 ms, which leaves the manager in the middle of the clearing for that time.
QCoro::Task<void> RecordingServices::clearEmbeddingCache() {
    embeddingCache.clear();
    if (!whileClearingEmbeddings)
        return recordAsync(QStringLiteral("textEmbedding.clearEmbeddingCache"));
    whileClearingEmbeddings();
    return recordAsync(QStringLiteral("textEmbedding.clearEmbeddingCache"), 50ms);
}

QCoro::Task<void> RecordingServices::enqueueBatch(QList<ProcessingItem> items) {
    // Batches add up over calls, so the list holds everything handed over, not just the last
    // batch.
    labelAnalysisBatch += items;
    return recordAsync(QStringLiteral("labelAnalysis.enqueueBatch"));
}

QCoro::Task<void> RecordingServices::removePendingItems(Uuid assetID) {
    return recordAsync(QStringLiteral("labelAnalysis.removePendingItems ") + assetID.toString());
}

QCoro::Task<void> RecordingServices::stopProcessing() {
    return recordAsync(QStringLiteral("labelAnalysis.stopProcessing"));
}

// Keeps the handler and, unlike most calls here, leaves no event in the log.
QCoro::Task<void> RecordingServices::setResultHandler(ResultHandler handler) {
    labelResultHandler = std::move(handler);
    co_return;
}

std::optional<QString> RecordingServices::resolveSelectedModelId() {
    return QStringLiteral("recording-model");
}

// An empty optional means no error, so the server counts as started.
QCoro::Task<std::optional<VisionError>> RecordingServices::startServer() {
    co_return std::nullopt;
}

QCoro::Task<std::optional<VisionError>> RecordingServices::ensureServerHealthy(QString, std::chrono::milliseconds) {
    co_return std::nullopt;
}

// Stays pending for an hour of the fixture's clock unless the token is cancelled. The cancellation
// exception is caught, so both endings give the same error value and nothing is thrown at the
// caller.
QCoro::Task<VisionInferenceControl::Analysis> RecordingServices::analyzeImage(QUrl imageFile,
                                                                              CancellationToken token) {
    m_log.note(QStringLiteral("visionInference.analyzeImage ") + imageFile.fileName());
    try {
        co_await m_clock.sleep(std::chrono::hours(1), token);
    } catch (const CancellationError &) {
    }
    co_return VisionError{VisionError::Kind::other, QStringLiteral("cancelled")};
}

QCoro::Task<QString> RecordingServices::serverStateSummary() {
    co_return QStringLiteral("running=true");
}

QCoro::Task<QStringList> RecordingServices::recentServerLogLines() {
    co_return QStringList();
}

QCoro::Task<void> RecordingServices::startProcessingIfNeeded() {
    return recordAsync(QStringLiteral("captureInbox.startProcessingIfNeeded"));
}

namespace {

// The notifications the fixture listens to. One that is not in this list does not reach the log,
// and postsOf() then gives 0 for it however often it was posted.
const QStringList libraryNotificationNames = {
    LibraryNotification::libraryAssetsDidChange,
    LibraryNotification::libraryFoldersDidChange,
    LibraryNotification::libraryTagsDidChange,
    LibraryNotification::libraryDidOpen,
    LibraryNotification::libraryDidClose,
    LibraryNotification::librarySettingsDidChange,
    LibraryNotification::libraryInfoDidChange,
    LibraryNotification::assetProcessingStateChanged,
    LibraryNotification::importProgressChanged,
    LibraryNotification::textEmbeddingsDidLoad,
    LibraryNotification::initialLibraryResolutionDidComplete,
};

} // namespace

LibraryManagerTest::LibraryManagerTest() {
    // The store comes first because the manager is given a reference to it.
    store = std::make_unique<LibraryStore>(LibraryStore::Folders{folder.filePath(QStringLiteral("support")),
                                                                 folder.filePath(QStringLiteral("legacy"))},
                                           clock);
    manager = std::make_unique<LibraryManager>(
        LibraryManager::Dependencies{clock, notifications, database, *store, recording.services()});
    for (const QString &name : libraryNotificationNames)
        notifications.observe(name, &observer, [this](const Notification &posted) {
            log.note(QStringLiteral("post ") + posted.name);
        });
    store->observeCurrentLibrary(&observer, [this](const std::optional<Library> &current) {
        log.note(QStringLiteral("registry.currentLibrary ") +
                 (current ? current->name : QStringLiteral("none")));
    });
    // Drops whatever the set-up itself printed or posted, so a test starts with an empty log.
    log.clear();
}

LibraryManagerTest::~LibraryManagerTest() {
    // Comes before the wait below, since an open that is still running could yet start the loading
    // which that wait looks for.
    LibraryManagerTestSeam::waitOutLibraryChange(*manager);
    // Ends what an open started in the background (the embedding loading) before the services go, and lets
    // every recorded call end its pause: the manager hands some over without awaiting them (an imported
    // asset's analysis), and a call still paused when the program ends is never freed.
    waitUntil([this] { return !manager->isEmbeddingCacheLoading.get() && !recording.hasSuspendedCalls(); });
}

// Fills in the value alone and opens nothing. Two calls with the same name give different ids but
// the same folder, so libraries meant to be separate need different names.
Library LibraryManagerTest::makeLibrary(const QString &name) const {
    Library library;
    library.id = Uuid::create();
    library.name = name;
    library.path = folderURL(folder.filePath(QStringLiteral("libraries/") + name));
    library.dateCreated = clock.now();
    library.lastOpened = clock.now();
    return library;
}

QString LibraryManagerTest::libraryPath(const Library &library) const {
    return folderPath(library.path);
}

VoidResult LibraryManagerTest::open(const Library &library) {
    return blockingWait(manager->openLibrary(library));
}

void LibraryManagerTest::close() {
    blockingWait(manager->closeLibrary());
}

// Leaves out the database's console lines and the two events of the embedding loading. That
// loading runs in the background, so its place among the other events is not fixed and would upset
// an exact comparison.
QStringList LibraryManagerTest::orderedEvents() {
    QStringList ordered;
    for (const QString &event : log.events()) {
        if (event.startsWith(QStringLiteral("📀 Database")) ||
            event == QStringLiteral("textEmbedding.loadEmbeddingCache") ||
            event == QStringLiteral("post ") + LibraryNotification::textEmbeddingsDidLoad)
            continue;
        ordered.append(event);
    }
    return ordered;
}

// Counts whole entries since the log was last cleared, so a name that merely begins the same way
// is not included.
int LibraryManagerTest::postsOf(const QString &name) {
    return int(log.events().count(QStringLiteral("post ") + name));
}

} // namespace tarvel::test
