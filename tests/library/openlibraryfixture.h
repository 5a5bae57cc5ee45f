#pragma once

#include "library/librarymanager.h"
#include "library/libraryservices.h"
#include "model/library.h"
#include "platform/manualclock.h"
#include "platform/notificationcenter.h"
#include "storage/databasemanager.h"
#include "storage/librarystore.h"
#include "support/waituntil.h"

#include <QDateTime>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// The base of the tests that drive a real library manager: a registry in a temporary folder, a new library
// there opened over the real database service, a manual clock and a notification center of its own.
namespace tarvel::test {

class OpenLibraryTest : public ::testing::Test {
protected:
    explicit OpenLibraryTest(QDateTime clockStart = {});
    // Waits for an open or a close the test gave up on before the manager goes.
    ~OpenLibraryTest() override;

    // Creates the library `name` in the temporary folder and opens it with `services`; the manager posts
    // to `center`, or to the fixture's own notification center when none is given. A failure is fatal to
    // the test (wrap the call in ASSERT_NO_FATAL_FAILURE to stop the set-up there).
    void openNewLibrary(const QString &name, LibraryColor color, LibraryServices services = {},
                        NotificationCenter *center = nullptr);
    // The two steps of a set-up that opens no library yet: the registry in the temporary folder, then a
    // manager over it, as openNewLibrary() makes them.
    void makeRegistry();
    void makeManager(LibraryServices services = {}, NotificationCenter *center = nullptr);
    // A new library `name` in the temporary folder, listed as the most recent one; not opened.
    Library createLibrary(const QString &name);
    // Opens `library`; a failure is fatal to the test.
    void open(const Library &library);
    // Closes the open library, if the set-up got as far as a manager.
    void closeLibrary();
    // Stores `asset` in the database and appends it to the manager's list.
    void addToLibrary(const Asset &asset);
    // The manager's asset with `id`; a failure when there is none.
    Asset asset(const Uuid &id) const;
    // Lets queued events, the database writes and the work on the global pool run.
    void settle();
    // Runs a statement on the open library's database, on a connection of its own beside the database
    // service's (a trigger that refuses a write, say).
    void runSql(const QString &statement);
    // Runs the event loop until `condition` holds; false after five seconds.
    static bool waitUntil(const std::function<bool()> &condition) { return test::waitUntil(condition); }

    QTemporaryDir root;
    ManualClock clock;
    NotificationCenter notifications;
    DatabaseManager database;
    std::unique_ptr<LibraryStore> store;
    std::unique_ptr<LibraryManager> manager;
    Library library;
};

} // namespace tarvel::test
