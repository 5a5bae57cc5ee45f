#pragma once

#include "model/library.h"
#include "model/librarycolor.h"
#include "model/librarysettings.h"
#include "platform/observable.h"
#include "platform/result.h"
#include "platform/uuid.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace tarvel {

class Clock;

// The registry of known libraries: the recent list ("libraries.json", most recently opened first, at most
// ten after each addition) and the library open last ("current_library.json"), both in the Application
// Support folder. It also creates new library folders, adopts existing ones, finds a library that an
// earlier version kept in its own support folder, and reads and writes a library's "settings.json".
//
// A main-thread object: everything, file access included, runs synchronously on the main thread. Both
// properties publish their changes (the recent-libraries menu and the settings window follow them).
// Registry files are replaced atomically, so a failed write never leaves half a file behind; a file that
// cannot be read is reported on the console and left as it is.
class LibraryStore final : public QObject {
    Q_OBJECT

public:
    // The folders the registry works in. An empty folder means the system names none; the registry then
    // keeps its lists in memory only and reports each save as failed.
    struct Folders {
        QString support;       // the Application Support folder, "Tarvel"
        QString legacySupport; // the support folder of earlier versions, "Quarn"

        // The application's folders, from AppPaths.
        static Folders application();

        bool operator==(const Folders &) const = default;
    };

    // Creates the support folder, copies the registry files that it lacks from the legacy folder, and
    // loads the recent list and the current library.
    LibraryStore(Folders folders, Clock &clock, QObject *parent = nullptr);

    // The application's registry, created on first use (on the main thread) over the application's folders.
    static LibraryStore &shared();

    // Known libraries, most recently opened first. Setting an equal list publishes nothing.
    QList<Library> recentLibraries() const { return m_recentLibraries.get(); }
    void setRecentLibraries(QList<Library> libraries);
    ObserverId observeRecentLibraries(QObject *owner, std::function<void(const QList<Library> &)> onChange);

    // The library recorded as open last. Setting an equal value publishes nothing.
    std::optional<Library> currentLibrary() const { return m_currentLibrary.get(); }
    void setCurrentLibrary(std::optional<Library> library);
    ObserverId observeCurrentLibrary(QObject *owner,
                                     std::function<void(const std::optional<Library> &)> onChange);

    // Directory URLs of the two support folders (empty when the system names none).
    QUrl supportDirectory() const;
    QUrl legacySupportDirectory() const;

    // Creates the support folder with its missing parents; a failure shows later, when a file is written.
    void ensureSupportDirectory();
    // Copies "libraries.json" and "current_library.json" from the legacy folder when the support folder
    // lacks them. The legacy files stay; a failed copy is ignored.
    void migrateLegacyRegistryFiles();

    // Reads "libraries.json", keeping the entries whose folders exist. The file is not rewritten.
    void loadRecentLibraries();
    // Writes the recent list to "libraries.json"; a failure is printed and the list stays in memory.
    void saveRecentLibraries();
    // Puts a copy of `library` opened now at the front, dropping every entry with its id or its folder,
    // keeps the first ten, and saves.
    void addToRecentLibraries(const Library &library);
    // Drops every entry with the library's id (the folder is not compared) and saves.
    void removeFromRecentLibraries(const Library &library);
    // Empties the recent list and saves; the current library stays. The entry of `keptLibrary` (the open
    // library, which the user still has in front of them) stays listed.
    void clearRecentLibraries(const std::optional<Uuid> &keptLibrary = std::nullopt);
    // The recent entry with `id`: the registry's record as it is now, renamed or recoloured since a menu
    // or a list took its copy.
    std::optional<Library> recentLibrary(const Uuid &id) const;
    // Renames or recolours the registered library `id`. When it is also the current library, that record
    // changes and is saved too, and currentLibraryInfoChanged follows once this call has returned. An id
    // that is not in the recent list changes nothing. The files are written before memory changes: a
    // failed write is returned and leaves the files and the lists as they were.
    VoidResult updateLibrary(const Uuid &id, const std::optional<QString> &name,
                       const std::optional<LibraryColor> &color);

    // Writes "current_library.json"; without a current library nothing is written or removed.
    void saveCurrentLibrary();
    // Reads "current_library.json"; a library whose folder is gone is not taken (and the file stays).
    void loadCurrentLibrary();
    // Makes `library` current: its record is written and it moves to the front of the recent list.
    // With none, "current_library.json" is removed.
    void recordCurrentLibrary(const std::optional<Library> &library);

    // Makes a new library in `folder` (a local directory URL): the folder with "Library",
    // "Library/Assets" and "Library/Thumbnails", and a "settings.json" holding the default settings
    // (replacing one that is there). Nothing is checked beforehand and nothing is registered; the first
    // failure is returned and what was made before it stays.
    Result<Library> createLibrary(const QString &name, const QUrl &folder, LibraryColor color);
    // The create sheet's checked form: a new library called `name` (trimmed) in the folder
    // libraryFolderURL(location, name). A folder that already holds a library (a "Library" item or a
    // database file) or a "settings.json" is refused and left untouched. The location is made with its
    // missing parents; when a step fails, what this call made is removed again (folders only while
    // empty), so a failed create leaves nothing behind. Not registered: see addToRecentLibraries.
    Result<Library> createLibraryInLocation(const QString &name, const QUrl &location, LibraryColor color);
    // Takes in a folder the user chose, to be opened. A folder inside another library is refused, with a
    // sentence that names that library (see enclosingLibraryFolder). A folder with neither a "Library"
    // item nor a database file first gets the "Library" folders (no settings file and no database).
    // Returns the recent entry of that folder unchanged, or else a new blue library named after the
    // folder, not registered: it joins the recent list once it has opened.
    Result<Library> adoptLibraryFolder(const QUrl &folder);
    // adoptLibraryFolder, and a new library is added to the recent list at once (a library listed
    // without being opened).
    Result<Library> openExistingLibrary(const QUrl &folder);
    // A library that an earlier version kept directly in the legacy support folder (a "Library" item and a
    // database file there): its recent entry, or else a new "My Library", neither registered nor moved.
    std::optional<Library> findLegacyLibraryToMigrate();

    // The library's "settings.json": the defaults when the file is missing, and when it cannot be read or
    // decoded (then with a console line; the file is left as it is).
    static LibrarySettings loadSettings(const Library &library);
    // Replaces the library's "settings.json" with `settings`.
    static VoidResult saveSettings(const Library &library, const LibrarySettings &settings);

    // The folder for a new library called `name` inside `location` (a local directory URL). The name is
    // reduced to one safe folder name, so that a typed name can never point elsewhere.
    static Result<QUrl> libraryFolderURL(const QUrl &location, const QString &name);
    // Whether `folder` already holds a library, or a part of one that a new library would overwrite: a
    // "Library" item, a database file or a "settings.json".
    static bool holdsLibrary(const QUrl &folder);
    // The library folder that `folder` lies inside (the nearest ancestor, symbolic links resolved, holding
    // a database file, or a "settings.json" beside a "Library" folder); none when it lies in no library.
    // A library's own folder is not inside it. Adopting or creating a library there would write a second
    // database among the other library's files.
    static std::optional<QString> enclosingLibraryFolder(const QUrl &folder);

signals:
    // The current library was renamed or recoloured; emitted on the main thread after updateLibrary has
    // returned. The library manager takes the changed record over from currentLibrary().
    void currentLibraryInfoChanged();

private:
    // Registry and settings files are a few kilobytes; a larger one is damaged and is not read whole.
    static constexpr qint64 maxJsonFileSize = 16 * 1024 * 1024;

    // The path of a registry file in the support folder; empty when there is no support folder.
    QString registryFile(const QString &name) const;
    // A missing file, or no support folder at all, is a success without content.
    Result<std::optional<QByteArray>> readRegistryFile(const QString &name) const;
    VoidResult writeRegistryFile(const QString &name, const QByteArray &content) const;
    void writeCurrentLibrary(const Library &library);
    std::optional<Library> recentLibraryAt(const QUrl &folder) const;
    Library newLibrary(const QString &name, const QUrl &folder, LibraryColor color) const;

    const Folders m_folders;
    Clock &m_clock;
    Observable<QList<Library>> m_recentLibraries;
    Observable<std::optional<Library>> m_currentLibrary;
};

} // namespace tarvel
