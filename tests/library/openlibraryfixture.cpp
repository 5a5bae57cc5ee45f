#include "library/openlibraryfixture.h"

#include "platform/blockingwait.h"
#include "storage/folderurl.h"

#include <QCoreApplication>

namespace tarvel::test {

OpenLibraryTest::OpenLibraryTest(QDateTime clockStart)
    : clock(std::move(clockStart)) {}

void OpenLibraryTest::openNewLibrary(const QString &name, LibraryColor color, LibraryServices services,
                                     NotificationCenter *center) {
    ASSERT_TRUE(root.isValid());
    store = std::make_unique<LibraryStore>(
        LibraryStore::Folders{root.filePath(QStringLiteral("support")), root.filePath(QStringLiteral("legacy"))},
        clock);
    const Result<Library> created = store->createLibrary(name, folderURL(root.filePath(name)), color);
    ASSERT_TRUE(created) << created.error().toStdString();
    library = *created;
    manager = std::make_unique<LibraryManager>(LibraryManager::Dependencies{
        clock, center ? *center : notifications, database, *store, std::move(services)});
    const VoidResult opened = blockingWait(manager->openLibrary(library));
    ASSERT_TRUE(opened) << opened.error().toStdString();
}

void OpenLibraryTest::closeLibrary() {
    if (manager)
        blockingWait(manager->closeLibrary());
}

void OpenLibraryTest::settle() {
    for (int round = 0; round < 4; ++round) {
        QCoreApplication::processEvents();
        blockingWait(database.currentDatabaseURL());
    }
    QCoreApplication::processEvents();
}

} // namespace tarvel::test
