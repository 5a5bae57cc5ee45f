// The library folder side of the registry: making and adopting library folders, the library that an
// earlier version kept in its support folder, and a library's "settings.json".

#include "storage/librarystore.h"

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/fileio.h"
#include "platform/json.h"
#include "storage/folderurl.h"
#include "storage/pathcomponent.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace tarvel {

namespace {

const QString settingsFileName = QStringLiteral("settings.json");
const QString libraryItemName = QStringLiteral("Library");
const QString databaseFileName = QStringLiteral("tarvel.sqlite");
// A database under either this or the current name marks a folder as a library, so a library that
// still has the former file name is recognised too.
const QString formerDatabaseFileName = QStringLiteral("quarn.sqlite");
// Made in this order, each with its missing parents.
const QStringList libraryFolders = {QStringLiteral("Library"), QStringLiteral("Library/Assets"),
                                    QStringLiteral("Library/Thumbnails")};

QString notALocalFolder(const QUrl &folder) {
    return QStringLiteral("\"%1\" is not a local folder").arg(folder.toString());
}

// "%2" stands in the text twice and one argument fills both places. Both paths go into a single
// arg() call because chained calls would scan the first path again: a folder named "50%2" would
// then have its "%2" replaced by the library's path.
QString insideLibrary(const QString &folder, const QString &library) {
    return QStringLiteral("\"%1\" is inside the library folder \"%2\", and a library cannot be kept inside "
                          "another library. Choose \"%2\" to open that library, or a folder outside it.")
        .arg(QDir::toNativeSeparators(folder), QDir::toNativeSeparators(library));
}

// Creates the folder at `path` with its missing parents; one that is there already is fine.
VoidResult makeFolder(const QString &path) {
    // The overload with an error code reports a failure there instead of throwing. The returned
    // bool is no use as a test, since it is also false when the folder was there already.
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(QFile::encodeName(path).toStdString()), error);
    if (error)
        return VoidResult::failure(QStringLiteral("Cannot create folder \"%1\": %2")
                                       .arg(path, QString::fromStdString(error.message())));
    return success();
}

// Stops at the first failure and leaves the folders made so far; removing them is up to the
// caller.
VoidResult makeLibraryFolders(const QDir &folder) {
    for (const QString &name : libraryFolders) {
        if (const VoidResult made = makeFolder(folder.filePath(name)); !made)
            return made;
    }
    return success();
}

bool hasDatabaseFile(const QDir &folder) {
    return QFileInfo::exists(folder.filePath(databaseFileName)) ||
           QFileInfo::exists(folder.filePath(formerDatabaseFileName));
}

// The folders that making `path` with its parents would create: those from `path` up that do not
// exist yet.
QStringList missingFolders(const QString &path) {
    // The list runs from the deepest folder upwards. With only "/a" present, "/a/b/Library" gives
    // "/a/b/Library" and then "/a/b".
    QStringList missing;
    for (QString current = QDir::cleanPath(path); !QFileInfo::exists(current);) {
        missing.append(current);
        const QString parent = QFileInfo(current).path();
        // The root is its own parent, so without this test the loop would never end on a path of
        // which nothing exists.
        if (parent == current)
            break;
        current = parent;
    }
    return missing;
}

// Removes what a failed create made: the settings file it wrote and its folders, deepest first, each
// only while empty, so nothing that was there before, or was put there meanwhile, is lost.
void removeMadeItems(const QString &settingsPath, QStringList folders) {
    // The caller has already refused a folder that held a settings file. When the create failed
    // before writing one, this call simply finds nothing to remove.
    QFile::remove(settingsPath);
    // A folder's path is longer than that of any folder above it, so sorting by length empties a
    // parent before its own turn comes. The result of rmdir is ignored: it refuses a folder that
    // still has something in it, and that folder is meant to stay.
    std::sort(folders.begin(), folders.end(),
              [](const QString &a, const QString &b) { return a.size() > b.size(); });
    for (const QString &folder : folders)
        QDir().rmdir(folder);
}

Result<QString> settingsFile(const Library &library) {
    const QString folder = folderPath(library.path);
    if (folder.isEmpty())
        return Result<QString>::failure(notALocalFolder(library.path));
    return QDir(folder).filePath(settingsFileName);
}

} // namespace

// Builds the record only; nothing is written or registered. Each call draws a new id, so a folder
// should be looked up with recentLibraryAt first if it may be listed already. Both dates come from
// one clock reading and are therefore equal.
Library LibraryStore::newLibrary(const QString &name, const QUrl &folder, LibraryColor color) const {
    const QDateTime now = m_clock.now();
    return Library{.id = Uuid::create(),
                   .name = name,
                   .path = folderURL(folderPath(folder)),
                   .dateCreated = now,
                   .lastOpened = now,
                   .color = color};
}

// Searches a copy of the list from the front and returns a copy of the entry, so changing the
// result does not change the registry.
std::optional<Library> LibraryStore::recentLibraryAt(const QUrl &folder) const {
    const QList<Library> libraries = recentLibraries();
    const auto entry = std::find_if(libraries.cbegin(), libraries.cend(),
                                    [&](const Library &library) { return sameFolder(library.path, folder); });
    if (entry == libraries.cend())
        return std::nullopt;
    return *entry;
}

Result<Library> LibraryStore::createLibrary(const QString &name, const QUrl &folder, LibraryColor color) {
    const QString path = folderPath(folder);
    if (path.isEmpty())
        return Result<Library>::failure(notALocalFolder(folder));
    // The record comes before the files because saveSettings finds the settings file through the
    // record's path. The folders must in turn exist before the settings are written into them.
    const Library library = newLibrary(name, folder, color);
    if (const VoidResult made = makeFolder(path); !made)
        return Result<Library>::failure(made.error());
    if (const VoidResult made = makeLibraryFolders(QDir(path)); !made)
        return Result<Library>::failure(made.error());
    if (const VoidResult saved = saveSettings(library, LibrarySettings{}); !saved)
        return Result<Library>::failure(saved.error());
    Console::print(QStringLiteral("📚 Created new library: ") + name + QStringLiteral(" at ") + path);
    return library;
}

Result<Library> LibraryStore::createLibraryInLocation(const QString &name, const QUrl &location,
                                                      LibraryColor color) {
    const Result<QUrl> folder = libraryFolderURL(location, name);
    if (!folder)
        return Result<Library>::failure(folder.error());
    const QDir directory(folderPath(*folder));
    // All refusals come before the first folder is made, so a refused call has nothing to undo.
    if (const std::optional<QString> enclosing = enclosingLibraryFolder(*folder))
        return Result<Library>::failure(insideLibrary(directory.path(), *enclosing));
    if (QFileInfo::exists(directory.filePath(libraryItemName)) || hasDatabaseFile(directory))
        return Result<Library>::failure(
            QStringLiteral("\"%1\" already holds a library").arg(QDir::toNativeSeparators(directory.path())));
    const QString settingsPath = directory.filePath(settingsFileName);
    if (QFileInfo::exists(settingsPath))
        return Result<Library>::failure(QStringLiteral("\"%1\" already holds a settings file")
                                            .arg(QDir::toNativeSeparators(directory.path())));

    // Collected before anything is made: afterwards the new folders could no longer be told from
    // those that were there before.
    QStringList made;
    // "Library" itself is skipped because the walk up from "Library/Assets" passes through it. For
    // a new library "Foo" in a missing "/home/u/New", that walk lists Assets, Library, Foo and
    // New; the walk from Thumbnails adds only Thumbnails, the rest being listed already.
    for (const QString &subfolder : libraryFolders.mid(1)) {
        for (const QString &missing : missingFolders(directory.filePath(subfolder))) {
            if (!made.contains(missing))
                made.append(missing);
        }
    }
    // Run at once as one expression, so that a failure of either step reaches the same cleanup
    // below.
    Result<Library> library = [&] {
        // createLibrary would make the missing parents too; making the location separately lets
        // the message name the location when that is what fails.
        if (const VoidResult madeLocation = makeFolder(folderPath(location)); !madeLocation)
            return Result<Library>::failure(madeLocation.error());
        // The library keeps the name as typed apart from outer spaces, while the folder has the
        // reduced one: " A/B " gives a library "A/B" in a folder "A-B".
        return createLibrary(name.trimmed(), *folder, color);
    }();
    if (!library)
        removeMadeItems(settingsPath, made);
    return library;
}

Result<Library> LibraryStore::adoptLibraryFolder(const QUrl &folder) {
    const QString path = folderPath(folder);
    if (path.isEmpty())
        return Result<Library>::failure(notALocalFolder(folder));
    if (const std::optional<QString> enclosing = enclosingLibraryFolder(folder))
        return Result<Library>::failure(insideLibrary(path, *enclosing));
    const QDir directory(path);
    // Unlike in holdsLibrary, a "settings.json" does not count here: a folder with nothing else
    // still gets its "Library" folders, and the settings file is left alone.
    const bool isLibrary =
        QFileInfo::exists(directory.filePath(libraryItemName)) || hasDatabaseFile(directory);
    if (!isLibrary) {
        if (const VoidResult made = makeLibraryFolders(directory); !made)
            return Result<Library>::failure(made.error());
    }
    // Looked up only after the folders are in place, so a listed library that has lost both its
    // "Library" item and its database gets the folders again.
    if (std::optional<Library> registered = recentLibraryAt(folder))
        return *registered;
    return newLibrary(QFileInfo(path).fileName(), folder, LibraryColor::blue);
}

Result<Library> LibraryStore::openExistingLibrary(const QUrl &folder) {
    const Result<Library> library = adoptLibraryFolder(folder);
    // adoptLibraryFolder does not tell whether its result was listed, hence the second lookup. A
    // listed library is not added again, so it keeps its place and its last-opened date.
    if (library && !recentLibraryAt(folder))
        addToRecentLibraries(*library);
    return library;
}

std::optional<Library> LibraryStore::findLegacyLibraryToMigrate() {
    if (m_folders.legacySupport.isEmpty())
        return std::nullopt;
    const QDir legacy(m_folders.legacySupport);
    // Both are required here, whereas adoptLibraryFolder takes either as a sign of a library: the
    // support folder may exist for the registry files alone.
    if (!hasDatabaseFile(legacy) || !QFileInfo::exists(legacy.filePath(libraryItemName)))
        return std::nullopt;
    const QUrl folder = legacySupportDirectory();
    // A listed entry keeps its id and name. Until the library is registered, each call returns a
    // record with a different id.
    if (std::optional<Library> registered = recentLibraryAt(folder))
        return registered;
    Console::print(QStringLiteral("📚 Found existing library to migrate: ") + folderPath(folder));
    return newLibrary(QStringLiteral("My Library"), folder, LibraryColor::blue);
}

LibrarySettings LibraryStore::loadSettings(const Library &library) {
    const auto failed = [](const QString &error) {
        Console::print(QStringLiteral("⚠️ Failed to load library settings: ") + error);
        return LibrarySettings{};
    };
    const Result<QString> path = settingsFile(library);
    if (!path)
        return failed(path.error());
    // There are three outcomes: a failure, a success without content for a missing file, and the
    // bytes. Only the missing file yields the defaults without a console line.
    const Result<std::optional<QByteArray>> content = fileio::readFileIfExists(*path, maxJsonFileSize);
    if (!content)
        return failed(content.error());
    if (!content.value())
        return LibrarySettings{};
    const Result<LibrarySettings> settings =
        json::decodeObject<LibrarySettings>(*content.value(), &LibrarySettings::fromJson);
    if (!settings)
        return failed(settings.error());
    return *settings;
}

VoidResult LibraryStore::saveSettings(const Library &library, const LibrarySettings &settings) {
    const Result<QString> path = settingsFile(library);
    if (!path)
        return VoidResult::failure(path.error());
    return fileio::writeFileAtomically(*path, json::encodeCompact(settings.toJson()));
}

Result<QUrl> LibraryStore::libraryFolderURL(const QUrl &location, const QString &name) {
    const QString parent = folderPath(location);
    if (parent.isEmpty())
        return Result<QUrl>::failure(notALocalFolder(location));
    // A library's folder is named after the library as typed, without the spaces around it.
    const Result<QString> component = safePathComponent(name.trimmed());
    if (!component)
        return Result<QUrl>::failure(component.error());
    // QDir::filePath returns an absolute name unchanged and would follow "..". The component has
    // no "/" left and is neither "." nor "..", so the result lies directly in the location: "/etc"
    // becomes "-etc" there.
    return folderURL(QDir(parent).filePath(*component));
}

bool LibraryStore::holdsLibrary(const QUrl &folder) {
    const QString path = folderPath(folder);
    if (path.isEmpty())
        return false;
    const QDir directory(path);
    return QFileInfo::exists(directory.filePath(libraryItemName)) || hasDatabaseFile(directory) ||
           QFileInfo::exists(directory.filePath(settingsFileName));
}

std::optional<QString> LibraryStore::enclosingLibraryFolder(const QUrl &folder) {
    const QString path = folderPath(folder);
    if (path.isEmpty())
        return std::nullopt;
    // A "settings.json" alone is any program's file (a home folder may hold one); beside a "Library"
    // folder it is a library's.
    const auto isLibraryFolder = [](const QDir &directory) {
        // A database is enough by itself. Beside a settings file, "Library" must be a real folder
        // or a link to one; a plain file of that name does not count.
        return hasDatabaseFile(directory) || (QFileInfo::exists(directory.filePath(settingsFileName)) &&
                                              QFileInfo(directory.filePath(libraryItemName)).isDir());
    };
    // A folder reached through a link lies where the link leads. Folders not made yet hold nothing: the
    // search starts at the nearest one that exists, which is itself an ancestor when it is not `folder`.
    QString existing = path;
    // Ends at the root at the latest, whose parent is itself.
    while (!QFileInfo::exists(existing) && QFileInfo(existing).path() != existing)
        existing = QFileInfo(existing).path();
    // Gives an empty string for a path that does not exist, in which case the unresolved path is
    // used.
    QString current = QFileInfo(existing).canonicalFilePath();
    if (current.isEmpty())
        current = existing;
    // When `folder` itself exists it is not tested, so a library's own folder can be adopted
    // again. When the search had to start higher up, that start is already an ancestor: for a new
    // "/L/Foo" in a library "/L" it is "/L", which the loop below would pass over.
    if (existing != path && isLibraryFolder(QDir(current)))
        return current;
    // Climbs from the resolved path. A link to "/data/Lib/Library/Assets" is followed to
    // "/data/Lib/Library" and then "/data/Lib", which is returned if it holds the database. The
    // nearest match wins, and the root ends the loop.
    for (QString parent = QFileInfo(current).path(); parent != current; parent = QFileInfo(current).path()) {
        current = parent;
        if (isLibraryFolder(QDir(current)))
            return current;
    }
    return std::nullopt;
}

} // namespace tarvel
