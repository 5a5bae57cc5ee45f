// A process that does one operation on a library, as the application does it (the real library manager,
// import worker, capture inbox and database), and that can stop at a chosen step of the operation's
// database writes for the test that starts it to kill it there.
//
//   library-operation-process <registry folder> <former registry folder> <operation> --stop <where>
//
// It opens the registry's current library, does the operation, closes the library and says "operation
// done". The operations:
//   trash-all                  every asset to the trash in one batch, as Find Duplicates ▸ Move to Trash does
//   empty-trash                Empty Trash
//   import <path>              the file or folder imported as the import command does it
//   rename <name>              the library's first asset renamed, as the inspector renames it
//   captures <inbox file> [resize | crash <capture id>]
//                              the capture inbox reads its file when the library opens and imports what is
//                              pending; with "resize", "Resize on import" is on; with "crash", the process
//                              aborts as the import of that capture begins, as a decoder that crashes on its
//                              picture ends it. Each capture the inbox gives up is printed ("told: " and
//                              what the user is told)
//   import-across-reopen <file>
//                              the file imported as the import command does it, held once its copy lies in
//                              the library (before its thumbnails and its row) while the library is closed
//                              and opened again; only with the stop "reopened"
// <where> is "nowhere", "reopened" (once the library has opened again, the import still held), or one of
// these with a table, a kind of change ("insert", "update" or "delete") and a count n, counting that
// table's changed rows from the start of the operation:
//   inside <table> <change> <n>      once the n-th row is changed, before its transaction ends
//   committing <table> <change> <n>  as the transaction holding that row is about to be committed
//   committed <table> <change> <n>   once that transaction has been committed
// There it says "stopped" on stdout and waits to be killed; should its parent go first (stdin closes), it
// ends without going on.
#include "library/assetimportworker.h"
#include "library/librarymanager.h"
#include "platform/blockingwait.h"
#include "platform/manualclock.h"
#include "platform/notificationcenter.h"
#include "platform/systemclock.h"
#include "platform/userdefaults.h"
#include "services/captureinboxservice.h"
#include "services/librarycaptureimporter.h"
#include "settings/appsettings.h"
#include "settings/appstate.h"
#include "storage/databasemanager.h"
#include "storage/librarystore.h"

#include <QCoreApplication>
#include <QDir>
#include <QSet>
#include <QThread>

#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace tarvel;

namespace {

enum class StopMode { nowhere, reopened, inside, committing, committed };

// Where to stop; read by the hooks on the database's thread once the operation has started.
struct StopPoint {
    StopMode mode = StopMode::nowhere;
    std::string table;
    int change = 0; // SQLITE_INSERT, SQLITE_UPDATE or SQLITE_DELETE
    int count = 0;
};

StopPoint stopPoint;
std::atomic<bool> operationStarted{false};
std::atomic<int> rowsSeen{0};
// The connection whose open transaction changed the row to stop at; none before it is reached.
std::atomic<sqlite3 *> holdsStopRow{nullptr};

void stopHere() {
    static constexpr char said[] = "stopped\n";
    [[maybe_unused]] const ssize_t written = ::write(STDOUT_FILENO, said, sizeof said - 1);
    char byte = 0;
    while (::read(STDIN_FILENO, &byte, 1) > 0) {
    }
    ::_exit(3);
}

// Each hook is given its connection.
void onRowChange(void *connection, int change, const char *, const char *table, sqlite3_int64) {
    if (!operationStarted || stopPoint.mode == StopMode::nowhere || change != stopPoint.change ||
        stopPoint.table != table || ++rowsSeen != stopPoint.count)
        return;
    if (stopPoint.mode == StopMode::inside)
        stopHere();
    holdsStopRow = static_cast<sqlite3 *>(connection);
}

int onCommit(void *connection) {
    if (holdsStopRow == connection && stopPoint.mode == StopMode::committing)
        stopHere();
    return 0; // the commit goes ahead
}

void onRollback(void *connection) {
    sqlite3 *rolledBack = static_cast<sqlite3 *>(connection);
    holdsStopRow.compare_exchange_strong(rolledBack, nullptr);
}

// Called as each statement ends: on the connection that changed the row, the first to end outside a
// transaction is the COMMIT of the row's transaction.
int onStatementEnd(unsigned, void *connection, void *, void *) {
    if (holdsStopRow == connection && stopPoint.mode == StopMode::committed &&
        sqlite3_get_autocommit(static_cast<sqlite3 *>(connection)))
        stopHere();
    return 0;
}

// Run for every connection the process opens, the database service's included.
int watchConnection(sqlite3 *connection, const char **, const sqlite3_api_routines *) {
    sqlite3_update_hook(connection, onRowChange, connection);
    sqlite3_commit_hook(connection, onCommit, connection);
    sqlite3_rollback_hook(connection, onRollback, connection);
    sqlite3_trace_v2(connection, SQLITE_TRACE_PROFILE, onStatementEnd, connection);
    return SQLITE_OK;
}

std::optional<StopPoint> parseStopPoint(const QStringList &words) {
    if (words == QStringList{QStringLiteral("nowhere")})
        return StopPoint{};
    if (words == QStringList{QStringLiteral("reopened")})
        return StopPoint{StopMode::reopened, {}, 0, 0};
    if (words.size() != 4)
        return std::nullopt;
    static const QHash<QString, StopMode> modes{{QStringLiteral("inside"), StopMode::inside},
                                                {QStringLiteral("committing"), StopMode::committing},
                                                {QStringLiteral("committed"), StopMode::committed}};
    static const QHash<QString, int> changes{{QStringLiteral("insert"), SQLITE_INSERT},
                                             {QStringLiteral("update"), SQLITE_UPDATE},
                                             {QStringLiteral("delete"), SQLITE_DELETE}};
    const int count = words[3].toInt();
    if (!modes.contains(words[0]) || !changes.contains(words[2]) || count < 1)
        return std::nullopt;
    return StopPoint{modes[words[0]], words[1].toStdString(), changes[words[2]], count};
}

// The import worker's clock: the system's, but for the operation that holds an import once its copy lies in
// the library. The worker looks at the time before it copies (for the month folder) and after (for the
// asset's dates): at that second look it stays, until the process is killed.
class ImportGate final : public Clock {
public:
    explicit ImportGate(bool holds)
        : m_holds(holds) {}

    QDateTime now() const override {
        if (m_holds && QThread::currentThread() != QCoreApplication::instance()->thread() && ++m_looks == 2) {
            m_holding = true;
            for (;;)
                QThread::sleep(3600);
        }
        return SystemClock::instance().now();
    }
    ScheduledCall callAfter(std::chrono::milliseconds delay, QObject *context,
                            std::function<void()> work) override {
        return SystemClock::instance().callAfter(delay, context, std::move(work));
    }

    bool isHolding() const { return m_holding; }

private:
    const bool m_holds;
    mutable std::atomic<int> m_looks{0};
    mutable std::atomic<bool> m_holding{false};
};

// The library's importer, but for one capture, whose import ends the process at once.
class CrashingImporter final : public CaptureImportTarget {
public:
    CrashingImporter(CaptureImportTarget &importer, QString crashingID)
        : m_importer(importer)
        , m_crashingID(std::move(crashingID)) {}

    QCoro::Task<CaptureImportResult> importCapturePayload(WebCapturePayload payload) override {
        if (payload.captureID == m_crashingID) {
            std::printf("crashing while decoding %s\n", qPrintable(payload.captureID));
            std::fflush(stdout);
            std::abort();
        }
        return m_importer.importCapturePayload(std::move(payload));
    }
    QCoro::Task<std::optional<Asset>> findImportedCapture(WebCapturePayload payload, QDateTime addedSince) override {
        return m_importer.findImportedCapture(std::move(payload), std::move(addedSince));
    }

private:
    CaptureImportTarget &m_importer;
    const QString m_crashingID;
};

int usage() {
    std::fprintf(stderr, "usage: library-operation-process <registry> <former registry> "
                         "trash-all|empty-trash|import <path>|rename <name>|captures <inbox file> [resize|crash <id>]|"
                         "import-across-reopen <file> "
                         "--stop nowhere|reopened|inside|committing|committed <table> insert|update|delete <n>\n");
    return 2;
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    const qsizetype stopAt = arguments.indexOf(QStringLiteral("--stop"));
    if (arguments.size() < 4 || stopAt < 4)
        return usage();
    const QStringList operation = arguments.mid(3, stopAt - 3);
    const std::optional<StopPoint> stop = parseStopPoint(arguments.mid(stopAt + 1));
    if (!stop)
        return usage();
    stopPoint = *stop;
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(watchConnection));

    ManualClock clock;
    NotificationCenter notifications;
    DatabaseManager database;
    LibraryStore store({arguments[1], arguments[2]}, clock);
    LibraryManager manager({clock, notifications, database, store, {}});
    UserDefaults defaults(QDir(arguments[1]).filePath(QStringLiteral("library-operation-process.conf")));
    AppSettings settings(defaults);
    AppState state(clock);
    const bool acrossReopen = operation.value(0) == QStringLiteral("import-across-reopen");
    if (acrossReopen != (stopPoint.mode == StopMode::reopened))
        return usage();
    ImportGate gate(acrossReopen);
    AssetImportWorker worker(settings, gate);
    manager.setImportServices({&worker, &state, nullptr});
    LibraryCaptureImporter importer(manager);
    std::unique_ptr<CrashingImporter> crashing;
    std::unique_ptr<CaptureInboxService> inbox;
    if (operation.value(0) == QStringLiteral("captures")) {
        if (operation.size() < 2)
            return usage();
        settings.resizeOnImport.set(operation.value(2) == QStringLiteral("resize"));
        if (operation.value(2) == QStringLiteral("crash"))
            crashing = std::make_unique<CrashingImporter>(importer, operation.value(3));
        inbox = std::make_unique<CaptureInboxService>(CaptureInboxService::Dependencies{
            SystemClock::instance(), notifications, crashing ? *crashing : static_cast<CaptureImportTarget &>(importer),
            operation[1]});
        notifications.observe(CaptureInboxService::captureDidFailNotification, &application,
                              [](const Notification &told) {
                                  std::printf("told: %s\n",
                                              told.userInfo.value(QStringLiteral("message")).toString().toUtf8().constData());
                                  std::fflush(stdout);
                              });
        LibraryServices services;
        services.captureInbox = inbox.get();
        manager.setServices(services);
    }

    const std::optional<Library> library = store.currentLibrary();
    if (!library) {
        std::fprintf(stderr, "no current library\n");
        return 1;
    }
    // Far beyond any operation: at its stop the process waits to be killed, not for a time-out.
    constexpr std::chrono::hours patience{1};
    // The inbox imports what it holds as the library opens: its writes count from before the open.
    operationStarted = inbox != nullptr;
    if (const VoidResult opened = blockingWait(manager.openLibrary(*library), patience); !opened) {
        std::fprintf(stderr, "cannot open the library: %s\n", qPrintable(opened.error()));
        return 1;
    }
    clock.advance(std::chrono::minutes(1));
    operationStarted = true;
    if (operation == QStringList{QStringLiteral("trash-all")}) {
        QSet<Uuid> everyAsset;
        for (const Asset &asset : manager.assets.get())
            everyAsset.insert(asset.id);
        manager.moveAssetsToTrash(everyAsset);
    } else if (operation == QStringList{QStringLiteral("empty-trash")}) {
        manager.emptyTrash();
    } else if (operation.value(0) == QStringLiteral("import") && operation.size() == 2) {
        blockingWait(manager.importFiles({QUrl::fromLocalFile(operation[1])}, {}), patience);
    } else if (operation.value(0) == QStringLiteral("rename") && operation.size() == 2 &&
               !manager.assets.get().isEmpty()) {
        manager.renameAsset(manager.assets.get().first(), operation[1]);
    } else if (acrossReopen && operation.size() == 2) {
        // Started, not awaited: it stays at its gate while the library opens again, as when the user switches
        // away and back during a large import.
        QCoro::Task<Result<Asset>> importing =
            manager.importAsset(QUrl::fromLocalFile(operation[1]), {}, false);
        while (!gate.isHolding())
            QThread::msleep(10);
        blockingWait(manager.closeLibrary(), patience);
        if (const VoidResult opened = blockingWait(manager.openLibrary(*library), patience); !opened) {
            std::fprintf(stderr, "cannot open the library again: %s\n", qPrintable(opened.error()));
            return 1;
        }
        stopHere();
    } else if (inbox) {
        // Until the inbox has taken every capture it held through the library.
        while (blockingWait(inbox->isProcessing(), patience))
            QThread::msleep(10);
    } else {
        return usage();
    }
    blockingWait(manager.closeLibrary(), patience);
    std::printf("operation done\n");
    return 0;
}
