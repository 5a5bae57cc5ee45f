// A process that moves every asset of a library to the trash in one batch, as Find Duplicates ▸ Move to Trash
// does, with the real library manager and database, and that can stop inside the batch's write for the
// test that starts it to kill it there.
//
//   trash-batch-process <registry folder> <former registry folder> <where to stop>
//
// It opens the registry's current library, trashes all its assets, closes the library and says "batch
// written". <where to stop> is "nowhere", "row <n>" (once the n-th asset row of the batch is changed, before
// the transaction ends) or "commit" (as the batch's transaction is about to be committed). There it says
// "stopped inside the batch" on stdout and waits to be killed; should its parent go first (stdin closes),
// it ends without finishing the write.
#include "library/librarymanager.h"
#include "platform/blockingwait.h"
#include "platform/manualclock.h"
#include "platform/notificationcenter.h"
#include "storage/databasemanager.h"
#include "storage/librarystore.h"

#include <QCoreApplication>
#include <QSet>

#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>

using namespace tarvel;

namespace {

// Set once the batch is under way: nothing before it (the open) counts.
std::atomic<bool> batchStarted{false};
std::atomic<int> rowsBeforeStop{0}; // 0: not at a row
std::atomic<bool> stopAtCommit{false};

void stopHere() {
    static constexpr char said[] = "stopped inside the batch\n";
    [[maybe_unused]] const ssize_t written = ::write(STDOUT_FILENO, said, sizeof said - 1);
    char byte = 0;
    while (::read(STDIN_FILENO, &byte, 1) > 0) {
    }
    ::_exit(3);
}

void onRowChange(void *, int operation, const char *, const char *table, sqlite3_int64) {
    if (batchStarted && operation == SQLITE_UPDATE && std::strcmp(table, "assets") == 0 && rowsBeforeStop > 0 &&
        --rowsBeforeStop == 0)
        stopHere();
}

int onCommit(void *) {
    if (batchStarted && stopAtCommit)
        stopHere();
    return 0; // the commit goes ahead
}

// Run for every connection the process opens, the database service's included.
int watchConnection(sqlite3 *connection, const char **, const sqlite3_api_routines *) {
    sqlite3_update_hook(connection, onRowChange, nullptr);
    sqlite3_commit_hook(connection, onCommit, nullptr);
    return SQLITE_OK;
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() < 4) {
        std::fprintf(stderr, "usage: trash-batch-process <registry> <former registry> nowhere|row <n>|commit\n");
        return 2;
    }
    if (arguments[3] == QStringLiteral("row"))
        rowsBeforeStop = arguments.value(4).toInt();
    stopAtCommit = arguments[3] == QStringLiteral("commit");
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(watchConnection));

    ManualClock clock;
    NotificationCenter notifications;
    DatabaseManager database;
    LibraryStore store({arguments[1], arguments[2]}, clock);
    LibraryManager manager({clock, notifications, database, store, {}});
    const std::optional<Library> library = store.currentLibrary();
    if (!library) {
        std::fprintf(stderr, "no current library\n");
        return 1;
    }
    // Far beyond any write: inside the batch the process waits to be killed, not for a time-out.
    constexpr std::chrono::hours patience{1};
    if (const VoidResult opened = blockingWait(manager.openLibrary(*library), patience); !opened) {
        std::fprintf(stderr, "cannot open the library: %s\n", qPrintable(opened.error()));
        return 1;
    }
    QSet<Uuid> everyAsset;
    for (const Asset &asset : manager.assets.get())
        everyAsset.insert(asset.id);
    clock.advance(std::chrono::minutes(1));
    batchStarted = true;
    manager.moveAssetsToTrash(everyAsset);
    blockingWait(manager.closeLibrary(), patience);
    std::printf("batch written\n");
    return 0;
}
