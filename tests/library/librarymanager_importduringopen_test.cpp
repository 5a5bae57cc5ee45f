// An import that stores its row while a library is being opened. The open reads every row, then the
// folders, tags and smart collections, and only then puts the list it read in place of the one the manager
// holds: an asset whose row was stored after that read must still be in the list once the open is done,
// once, and not only after the library is opened again.

#include "importfixture.h"
#include "platform/blockingwait.h"
#include "platform/consolecapture.h"
#include "services/loopbackfileserver.h"
#include "support/imagefixtures.h"
#include "support/semaphore.h"
#include "support/waituntil.h"

#include <QObject>

#include <sqlite3.h>

#include <atomic>

#include <chrono>
#include <optional>
#include <ostream>
#include <string>

namespace tarvel::test {
namespace {

using namespace std::chrono_literals;

// How the file reaches the library while it opens.
enum class Arrival {
    fileImport, // the user imports it (Ctrl+I) once the open has read the rows
    capture,    // a capture sent before the library was closed, whose media arrives then
};

struct LoadEnd {
    const char *name;
    Arrival arrival;
    bool refusesCollections; // the open fails after its read of the rows, storing the built-in collections
};

void PrintTo(const LoadEnd &end, std::ostream *out) {
    *out << end.name;
}

class ImportDuringOpenTest : public ImportTest, public ::testing::WithParamInterface<LoadEnd> {
protected:
    // The names of the listed assets, each as often as the list holds it, in list order.
    QStringList listedNames() const {
        QStringList names;
        for (const Asset &asset : manager->assets.get())
            names.append(asset.name);
        return names;
    }
};

TEST_P(ImportDuringOpenTest, a_file_imported_after_the_open_read_the_rows_is_listed_once_when_the_open_ends) {
    const Library library = openNewLibrary(QStringLiteral("Imports"));
    ASSERT_TRUE(importFile(writeFlatImage(QStringLiteral("kept.png"), {40, 40}, Qt::blue)));
    // The open reads the folders after the rows: their arrival in the list tells the test the rows are read.
    manager->createFolder(QStringLiteral("Boards"));
    const QString late = writeFlatImage(QStringLiteral("late.png"), {60, 40}, Qt::red);

    // The capture's media is on its way when the library closes; it arrives when the test releases it.
    LoopbackFileServer server;
    std::optional<QCoro::Task<CaptureImportResult>> capturing;
    if (GetParam().arrival == Arrival::capture) {
        server.serveWhenReleased(QStringLiteral("/late.png"), readBytes(late));
        WebCapturePayload payload;
        payload.captureID = QStringLiteral("late-capture");
        payload.captureType = WebCaptureType::image;
        payload.mediaURL = server.base().resolved(QUrl(QStringLiteral("late.png"))).toString();
        payload.fileNameHint = QStringLiteral("late.png");
        capturing = manager->importCapturePayload(payload);
        ASSERT_TRUE(waitUntil([&server] { return server.isHolding(); }));
    }
    close();
    if (GetParam().refusesCollections) {
        ASSERT_NO_FATAL_FAILURE(runSqlOn(library, QStringLiteral("DELETE FROM smartCollections")));
        ASSERT_NO_FATAL_FAILURE(
            runSqlOn(library, QStringLiteral("CREATE TRIGGER refuseCollections BEFORE INSERT ON smartCollections "
                                             "BEGIN SELECT RAISE(ABORT, 'refused'); END")));
    }

    // Once the open has read the rows, the file arrives, and its row is stored before the open goes on to the
    // smart collections and puts the list it read in place.
    ConsoleCapture console;
    QStringList failures;
    bool arrived = false;
    std::optional<QCoro::Task<void>> importing;
    QObject whileOpening; // declared last: its observer goes first
    manager->folders.observe(&whileOpening, [&](const QList<Folder> &loaded) {
        if (loaded.isEmpty() || arrived)
            return;
        arrived = true;
        if (GetParam().arrival == Arrival::capture) {
            server.release();
        } else {
            importing = manager->importFiles(
                {QUrl::fromLocalFile(late)}, {}, [&failures](const QUrl &file, const QString &reason) {
                    failures.append(file.fileName() + QStringLiteral(": ") + reason);
                });
        }
        EXPECT_TRUE(waitUntil([&console] { return console.contains(QStringLiteral("💾 Saved to database: late")); }));
    });
    const VoidResult opened = blockingWait(manager->openLibrary(library), 30s);
    ASSERT_TRUE(arrived) << "the open read no folder";
    if (importing)
        blockingWait(std::move(*importing), 30s);
    if (capturing) {
        const CaptureImportResult captured = blockingWait(std::move(*capturing), 30s);
        EXPECT_TRUE(captured.ok()) << captured.errorMessage().toStdString();
    }

    EXPECT_EQ(failures, QStringList());
    if (GetParam().refusesCollections) {
        // The library did not open: the asset is in no list, and waits in its library's database.
        ASSERT_FALSE(opened);
        EXPECT_FALSE(manager->currentLibrary.get());
        EXPECT_EQ(listedNames(), QStringList());
        ASSERT_NO_FATAL_FAILURE(runSqlOn(library, QStringLiteral("DROP TRIGGER refuseCollections")));
        ASSERT_TRUE(open(library));
    } else {
        ASSERT_TRUE(opened) << opened.error().toStdString();
    }
    ASSERT_EQ(listedNames(), QStringList({QStringLiteral("kept"), QStringLiteral("late")}));
    expectEveryFileWithItsAsset();
    // Edits reach the asset in the list as the open left it.
    const Uuid lateID = manager->assets.get().last().id;
    manager->toggleFavorite(lateID);
    EXPECT_TRUE(manager->assets.get().last().isFavorite);
}

INSTANTIATE_TEST_SUITE_P(Open, ImportDuringOpenTest,
                         ::testing::Values(LoadEnd{"an_import_that_loads", Arrival::fileImport, false},
                                           LoadEnd{"an_import_that_fails", Arrival::fileImport, true},
                                           LoadEnd{"a_capture_that_loads", Arrival::capture, false},
                                           LoadEnd{"a_capture_that_fails", Arrival::capture, true}),
                         [](const ::testing::TestParamInfo<LoadEnd> &info) { return std::string(info.param.name); });

// Holds the first row written into the assets table of any database connection opened while it lives,
// inside its insert, until release(): the moment a write is under way and not yet stored.
class AssetInsertHold final {
public:
    AssetInsertHold() {
        s_hold = this;
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(&watchConnection));
    }
    ~AssetInsertHold() {
        release();
        sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&watchConnection));
        s_hold = nullptr;
    }
    Q_DISABLE_COPY_MOVE(AssetInsertHold)

    bool isHolding() const { return m_holding; }
    void release() { m_resume.release(); }

private:
    static int watchConnection(sqlite3 *connection, const char **, const sqlite3_api_routines *) {
        sqlite3_update_hook(connection, &onRowChange, nullptr);
        return SQLITE_OK;
    }
    static void onRowChange(void *, int change, const char *, const char *table, sqlite3_int64) {
        AssetInsertHold *hold = s_hold;
        if (!hold || change != SQLITE_INSERT || qstrcmp(table, "assets") != 0 || hold->m_held.exchange(true))
            return;
        hold->m_holding = true;
        hold->m_resume.tryAcquire(1, generousWait);
    }

    static inline std::atomic<AssetInsertHold *> s_hold = nullptr;
    std::atomic<bool> m_held = false;
    std::atomic<bool> m_holding = false;
    Semaphore m_resume;
};

class ImportEndingAfterOpenTest : public ImportTest {};

// The row of an import is written while the open has read every row but not yet put its list in place,
// and stored only once the open is done: the list the open put in place misses it, and the import lists
// it, once.
TEST_F(ImportEndingAfterOpenTest, a_row_written_during_the_open_and_stored_after_it_is_listed_once) {
    const Library library = openNewLibrary(QStringLiteral("Imports"));
    ASSERT_TRUE(importFile(writeFlatImage(QStringLiteral("kept.png"), {40, 40}, Qt::blue)));
    const QString late = writeFlatImage(QStringLiteral("late.png"), {60, 40}, Qt::red);
    close();

    AssetInsertHold hold;
    std::optional<QCoro::Task<void>> importing;
    QObject whileOpening; // declared last: its observers go first
    // The smart collections are the last the open reads before it puts its list in place.
    manager->smartCollections.observe(&whileOpening, [&](const QList<SmartCollection> &loaded) {
        if (loaded.isEmpty() || importing)
            return;
        importing = manager->importFiles({QUrl::fromLocalFile(late)}, {});
        EXPECT_TRUE(waitUntil([&hold] { return hold.isHolding(); })) << "the import writes its row";
    });
    manager->isLoaded.observe(&whileOpening, [&](bool loaded) {
        if (loaded)
            hold.release();
    });
    const VoidResult opened = blockingWait(manager->openLibrary(library), 30s);
    ASSERT_TRUE(opened) << opened.error().toStdString();
    ASSERT_TRUE(importing) << "the open read no smart collection";
    blockingWait(std::move(*importing), 30s);

    QStringList names;
    for (const Asset &asset : manager->assets.get())
        names.append(asset.name);
    EXPECT_EQ(names, QStringList({QStringLiteral("kept"), QStringLiteral("late")}));
    expectEveryFileWithItsAsset();
}

} // namespace
} // namespace tarvel::test
