#include "storage/librarydatabase.h"

#include "platform/console.h"

#include <QDir>
#include <QFileInfo>

namespace tarvel {

LibraryDatabase::~LibraryDatabase() {
    (void)closeDatabase();
}

VoidResult LibraryDatabase::openDatabase(const QUrl &url) {
    if (const VoidResult closed = closeDatabase(); !closed)
        return closed;
    if (!url.isLocalFile())
        return VoidResult::failure(QStringLiteral("Not a file URL: %1").arg(url.toString()));

    const QString path = url.toLocalFile();
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        return VoidResult::failure(QStringLiteral("Could not create the folder %1").arg(folder));

    Result<std::unique_ptr<SqlitePool>> opened = SqlitePool::open(path);
    if (!opened)
        return VoidResult::failure(opened.error());
    m_dbPool = std::move(opened).value();
    m_currentDatabaseURL = url;

    const VoidResult schema = m_dbPool->write([](SqliteConnection &writer) { return createTables(writer); });
    if (!schema) {
        // The schema step was rolled back as a whole; a database left open on an old or partial
        // schema would only fail later, one write at a time, so it is closed again.
        m_dbPool.reset();
        m_currentDatabaseURL.reset();
        return schema;
    }
    Console::print(QStringLiteral("📀 Database initialized at: ") + path);
    // Read here, in the open itself: an import that notes its files after the open is never taken for one
    // a crash left behind.
    Result<NotesAtOpen> notes = readNotesAtOpen();
    if (!notes) {
        Console::print(QStringLiteral("⚠️ Could not read the files left by an unfinished import or deletion: ") +
                       notes.error());
        return success();
    }
    m_unclaimedAtOpen = std::move(notes->unclaimed);
    // The insert of a row clears its note in the same transaction, and a rename's note names another path
    // than its row, so a note whose asset has its row on the path it names came from elsewhere (a library
    // edited by hand or by someone else): it goes, and the files stay the row's.
    if (!notes->claimedByRows.isEmpty()) {
        if (const VoidResult forgotten = forgetNotes(notes->claimedByRows); !forgotten)
            Console::print(QStringLiteral("⚠️ Failed to clear the note of files an asset holds: ") + forgotten.error());
    }
    // Nothing of ours notes files under an id that is no asset id; what such a note names is nobody's to
    // remove on its word. It goes, so that it is not met again at every open.
    if (!notes->notAssetIDs.isEmpty()) {
        Console::print(QStringLiteral("⚠️ Clearing %1 notes of files whose id is no asset id; their files stay")
                           .arg(notes->notAssetIDs.size()));
        if (const VoidResult forgotten = forgetNotesByRow(notes->notAssetIDs); !forgotten)
            Console::print(QStringLiteral("⚠️ Failed to clear the notes: ") + forgotten.error());
    }
    return success();
}

VoidResult LibraryDatabase::requireOpen(const QUrl &databaseURL) const {
    if (m_currentDatabaseURL != databaseURL)
        return VoidResult::failure(QStringLiteral("The database ") + databaseURL.toLocalFile() +
                                   QStringLiteral(" was closed before the change was saved"));
    return success();
}

VoidResult LibraryDatabase::closeDatabase() {
    if (!m_dbPool)
        return success();
    if (const VoidResult closed = m_dbPool->close(); !closed)
        return closed;
    m_dbPool.reset();
    m_currentDatabaseURL.reset();
    m_unclaimedAtOpen = {};
    Console::print(QStringLiteral("📀 Database connection closed"));
    return success();
}

} // namespace tarvel
