/*
 * Sets up a library manager over a registry and a database in a temporary folder, and turns its
 * asynchronous calls into blocking ones for the tests. The order is fixed: makeRegistry() creates
 * the store, makeManager() hands it to the manager, and only then can a library be opened.
 * openNewLibrary() goes through all these steps and records the library that runSql() later works
 * on.
 */
#include "library/openlibraryfixture.h"

#include "platform/blockingwait.h"
#include "storage/folderurl.h"
#include "storage/sqliteconnection.h"
#include "support/librarymanagertestseam.h"

#include <QCoreApplication>
#include <QThreadPool>

namespace tarvel::test {

OpenLibraryTest::OpenLibraryTest(QDateTime clockStart)
    : clock(std::move(clockStart)) {}

OpenLibraryTest::~OpenLibraryTest() {
    // The wait has to be in the destructor's body: the members are destroyed after it, the manager
    // before the store, database and clock that were handed to it. A test that never made a
    // manager has nothing to wait for.
    if (manager)
        LibraryManagerTestSeam::waitOutLibraryChange(*manager);
}

void OpenLibraryTest::openNewLibrary(const QString &name, LibraryColor color, LibraryServices services,
                                     NotificationCenter *center) {
    ASSERT_TRUE(root.isValid());
    makeRegistry();
    const Result<Library> created = store->createLibrary(name, folderURL(root.filePath(name)), color);
    ASSERT_TRUE(created) << created.error().toStdString();
    // runSql() finds its database through this copy; open() does not set it.
    library = *created;
    makeManager(std::move(services), center);
    const VoidResult opened = blockingWait(manager->openLibrary(library));
    ASSERT_TRUE(opened) << opened.error().toStdString();
}

Library OpenLibraryTest::createLibrary(const QString &name) {
    const Result<Library> created = store->createLibrary(name, folderURL(root.filePath(name)), LibraryColor::teal);
    EXPECT_TRUE(created) << created.error().toStdString();
    store->addToRecentLibraries(*created);
    return *created;
}

void OpenLibraryTest::open(const Library &library) {
    const VoidResult opened = blockingWait(manager->openLibrary(library));
    ASSERT_TRUE(opened) << opened.error().toStdString();
}

void OpenLibraryTest::makeRegistry() {
    store = std::make_unique<LibraryStore>(
        LibraryStore::Folders{root.filePath(QStringLiteral("support")), root.filePath(QStringLiteral("legacy"))},
        clock);
}

void OpenLibraryTest::makeManager(LibraryServices services, NotificationCenter *center) {
    // A null center selects the fixture's own. The store is dereferenced here, so it must exist
    // already.
    manager = std::make_unique<LibraryManager>(LibraryManager::Dependencies{
        clock, center ? *center : notifications, database, *store, std::move(services)});
}

void OpenLibraryTest::closeLibrary() {
    if (manager)
        blockingWait(manager->closeLibrary());
}

void OpenLibraryTest::addToLibrary(const Asset &asset) {
    const VoidResult inserted = blockingWait(database.insertAsset(asset));
    EXPECT_TRUE(inserted) << inserted.error().toStdString();
    manager->assets.mutate([&asset](AssetList &assets) { assets.append(asset); });
}

Asset OpenLibraryTest::asset(const Uuid &id) const {
    for (const Asset &candidate : manager->assets.get()) {
        if (candidate.id == id)
            return candidate;
    }
    ADD_FAILURE() << "no asset " << id.toString().toStdString();
    return {};
}

void OpenLibraryTest::settle() {
    // A permanent deletion goes to the database, to a pool thread for the files, and to the database again.
    for (int round = 0; round < 6; ++round) {
        QCoreApplication::processEvents();
        // The URL is not used; the call is made to wait for an answer from the database.
        blockingWait(database.currentDatabaseURL());
        QThreadPool::globalInstance()->waitForDone();
    }
    // Delivers what the last round's pool work may have posted.
    QCoreApplication::processEvents();
}

void OpenLibraryTest::runSql(const QString &statement) {
    Result<SqliteConnection> db =
        SqliteConnection::open(library.databaseURL().toLocalFile(), SqliteConnection::Access::ReadWrite);
    ASSERT_TRUE(db) << db.error().toStdString();
    const VoidResult ran = db->execute(statement);
    ASSERT_TRUE(ran) << ran.error().toStdString();
}

} // namespace tarvel::test
