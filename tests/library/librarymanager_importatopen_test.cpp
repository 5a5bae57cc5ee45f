// An import the user starts at the very moment a library becomes the current one, before the open has
// opened its database: the import must wait for that database rather than note its files in one that is
// not open yet, which failed it with "… was closed before the change was saved".

#include "importfixture.h"
#include "platform/blockingwait.h"
#include "support/heldthreadpool.h"
#include "support/librarymanagertestseam.h"

#include <QFileInfo>
#include <QObject>
#include <QThreadPool>

#include <chrono>
#include <optional>

namespace tarvel::test {
namespace {

using namespace std::chrono_literals;

class ImportAtOpenTest : public ImportTest {};

TEST_F(ImportAtOpenTest, an_import_started_as_the_library_becomes_current_waits_for_its_database) {
    const Library library = openNewLibrary(QStringLiteral("Imports"));
    const QString source = writeFlatImage(QStringLiteral("early.png"), {60, 40}, Qt::red);
    close();

    // The open's first step after the library becomes current is work on the pool, held here once the
    // import has queued its own build of the names the library's files hold: the import goes on while the
    // open cannot reach its database.
    std::optional<HeldThreadPool> pool;
    std::optional<QCoro::Task<Result<Asset>>> importing;
    QObject whileOpening;
    manager->currentLibrary.observe(&whileOpening, [&](const std::optional<Library> &current) {
        if (!current || importing)
            return;
        importing = manager->importAsset(QUrl::fromLocalFile(source), {}, false);
        pool.emplace(*QThreadPool::globalInstance());
    });
    QCoro::Task<VoidResult> opening = manager->openLibrary(library);
    const AssetFileJournal &journal = LibraryManagerTestSeam::fileJournal(*manager);
    ASSERT_TRUE(importing);
    ASSERT_TRUE(waitUntil([&] { return importing->isReady() || journal.importsWaitingForSweep() == 1; }));
    pool.reset();
    ASSERT_TRUE(blockingWait(std::move(opening), 30s));
    const Result<Asset> imported = blockingWait(std::move(*importing), 30s);
    ASSERT_TRUE(imported) << imported.error().toStdString();

    ASSERT_EQ(manager->assets.get().size(), 1);
    EXPECT_EQ(manager->assets.get().first().name, QStringLiteral("early"));
    expectEveryFileWithItsAsset();
    close();
    EXPECT_EQ(notesIn(library), QStringList());
}

} // namespace
} // namespace tarvel::test
