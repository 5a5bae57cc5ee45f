/*
 * Keeps the list of recently opened libraries and the current library in observable memory, each
 * mirrored by a JSON file in the application support folder. Construction prepares the folder,
 * brings over older files and loads both values; after that, edits go through methods that change
 * memory and write the matching file. The plain setters change memory alone, so a caller that uses
 * them must save separately. Load failures and most save failures are printed and the store
 * carries on, while updateLibrary hands its error to the caller.
 */
#include "storage/librarystore.h"

#include "platform/apppaths.h"
#include "platform/console.h"
#include "platform/fileio.h"
#include "platform/json.h"
#include "platform/systemclock.h"
#include "storage/folderurl.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>

#include <algorithm>

namespace tarvel {

namespace {

const QString recentLibrariesFileName = QStringLiteral("libraries.json");
const QString currentLibraryFileName = QStringLiteral("current_library.json");
constexpr qsizetype maxRecentLibraries = 10;

// One record that cannot be decoded fails the whole list: a damaged file is reported, not half taken.
Result<QList<Library>> decodeLibraries(const QByteArray &content) {
    const Result<QJsonArray> elements = json::parseArray(content);
    if (!elements)
        return Result<QList<Library>>::failure(elements.error());
    // The lambda reports bad elements by throwing, and this wrapper turns a DecodeError into a
    // failed result, so no exception reaches the loader.
    return json::catchDecodeError<QList<Library>>([&] {
        QList<Library> libraries;
        libraries.reserve(elements->size());
        for (qsizetype index = 0; index < elements->size(); ++index) {
            // The position goes into the error text: a third element that is a number fails at
            // "[2]" with "expected an object".
            const QString elementPath = QStringLiteral("[%1]").arg(index);
            if (!elements->at(index).isObject())
                throw json::DecodeError(elementPath, QStringLiteral("expected an object"));
            libraries.append(
                Library::fromJson(json::ObjectReader(elements->at(index).toObject(), elementPath)));
        }
        return libraries;
    });
}

QByteArray encodeLibraries(const QList<Library> &libraries) {
    QJsonArray elements;
    for (const Library &library : libraries)
        elements.append(library.toJson());
    return json::encodeCompact(elements);
}

// A recorded library is kept only while something is still there at its path.
bool existsOnDisk(const Library &library) {
    // The check for a local URL comes first because toLocalFile gives an empty string for any
    // other kind.
    return library.path.isLocalFile() && QFileInfo::exists(library.path.toLocalFile());
}

} // namespace

LibraryStore::Folders LibraryStore::Folders::application() {
    return {AppPaths::applicationSupport(), AppPaths::formerApplicationSupport()};
}

// The order matters: the support folder must exist before older files can be copied into it, and
// the copies must be in place before the two loads look for them.
LibraryStore::LibraryStore(Folders folders, Clock &clock, QObject *parent)
    : QObject(parent)
    , m_folders(std::move(folders))
    , m_clock(clock) {
    ensureSupportDirectory();
    migrateLegacyRegistryFiles();
    loadRecentLibraries();
    loadCurrentLibrary();
}

LibraryStore &LibraryStore::shared() {
    // Built on the first call and shared by all later ones; C++ guarantees that this
    // initialisation happens once even when threads race for it.
    static LibraryStore store(Folders::application(), SystemClock::instance());
    return store;
}

// Changes memory only. The loaders rely on this, so that dropping a vanished library or failing to
// decode does not rewrite the file.
void LibraryStore::setRecentLibraries(QList<Library> libraries) {
    m_recentLibraries.set(std::move(libraries));
}

ObserverId LibraryStore::observeRecentLibraries(QObject *owner,
                                                std::function<void(const QList<Library> &)> onChange) {
    return m_recentLibraries.observe(owner, std::move(onChange));
}

void LibraryStore::setCurrentLibrary(std::optional<Library> library) {
    m_currentLibrary.set(std::move(library));
}

ObserverId LibraryStore::observeCurrentLibrary(QObject *owner,
                                               std::function<void(const std::optional<Library> &)> onChange) {
    return m_currentLibrary.observe(owner, std::move(onChange));
}

QUrl LibraryStore::supportDirectory() const {
    // An empty path gives an empty URL, which callers can test for, and never reaches folderURL.
    return m_folders.support.isEmpty() ? QUrl() : folderURL(m_folders.support);
}

QUrl LibraryStore::legacySupportDirectory() const {
    return m_folders.legacySupport.isEmpty() ? QUrl() : folderURL(m_folders.legacySupport);
}

void LibraryStore::ensureSupportDirectory() {
    if (!m_folders.support.isEmpty())
        QDir().mkpath(m_folders.support);
}

// Runs at each construction and copies instead of moving, so the former folder keeps its files.
// Without both folders there is nothing to do.
void LibraryStore::migrateLegacyRegistryFiles() {
    if (m_folders.support.isEmpty() || m_folders.legacySupport.isEmpty())
        return;
    for (const QString &name : {recentLibrariesFileName, currentLibraryFileName}) {
        const QString target = QDir(m_folders.support).filePath(name);
        const QString source = QDir(m_folders.legacySupport).filePath(name);
        // Each file is judged by itself, and one already in the support folder wins over the older
        // one. QFile::copy would refuse to overwrite it in any case.
        if (!QFileInfo::exists(target) && QFileInfo::exists(source))
            QFile::copy(source, target);
    }
}

QString LibraryStore::registryFile(const QString &name) const {
    // An empty string stands for "no support folder": reading takes it as an absent file, writing
    // as a failure, and removal is skipped.
    return m_folders.support.isEmpty() ? QString() : QDir(m_folders.support).filePath(name);
}

// There are three outcomes to tell apart: a failure, a success without content when there is
// nothing to read, and a success with the bytes. The size limit is passed on to the reader.
Result<std::optional<QByteArray>> LibraryStore::readRegistryFile(const QString &name) const {
    const QString path = registryFile(name);
    if (path.isEmpty())
        return std::optional<QByteArray>();
    return fileio::readFileIfExists(path, maxJsonFileSize);
}

VoidResult LibraryStore::writeRegistryFile(const QString &name, const QByteArray &content) const {
    const QString path = registryFile(name);
    if (path.isEmpty())
        return VoidResult::failure(QStringLiteral("The system names no Application Support folder"));
    return fileio::writeFileAtomically(path, content);
}

void LibraryStore::loadRecentLibraries() {
    const Result<std::optional<QByteArray>> content = readRegistryFile(recentLibrariesFileName);
    // Nothing recorded yet is a normal start, so the list becomes empty without a warning.
    if (content && !content.value()) {
        setRecentLibraries({});
        return;
    }
    // A read error is carried over into the decoded result, so one branch below handles both
    // unreadable and undecodable files.
    Result<QList<Library>> libraries =
        content ? decodeLibraries(*content.value()) : Result<QList<Library>>::failure(content.error());
    if (!libraries) {
        Console::print(QStringLiteral("⚠️ Failed to load recent libraries: ") + libraries.error());
        setRecentLibraries({});
        return;
    }
    // Vanished folders leave memory only; the file keeps them until the list is next saved.
    libraries->removeIf([](const Library &library) { return !existsOnDisk(library); });
    // Counted now because the next statement moves the list away.
    const qsizetype kept = libraries->size();
    setRecentLibraries(std::move(libraries).value());
    Console::print(QStringLiteral("📚 Loaded %1 recent libraries").arg(kept));
}

void LibraryStore::saveRecentLibraries() {
    const VoidResult saved = writeRegistryFile(recentLibrariesFileName, encodeLibraries(recentLibraries()));
    if (!saved)
        Console::print(QStringLiteral("⚠️ Failed to save recent libraries: ") + saved.error());
}

// Puts the library at the front with a fresh lastOpened time. The stamp goes on a copy, so the
// caller's record keeps its own time.
void LibraryStore::addToRecentLibraries(const Library &library) {
    Library opened = library;
    opened.lastOpened = m_clock.now();
    QList<Library> libraries = recentLibraries();
    // Matching by folder as well as by id keeps one entry per folder, even when the library there
    // now carries another id.
    libraries.removeIf(
        [&](const Library &entry) { return entry.id == opened.id || sameFolder(entry.path, opened.path); });
    libraries.prepend(opened);
    // The tail holds the entries opened longest ago. With ten entries, a new library makes eleven
    // and the last is dropped; reopening a listed one goes from nine back to ten and drops none.
    if (libraries.size() > maxRecentLibraries)
        libraries.resize(maxRecentLibraries);
    setRecentLibraries(std::move(libraries));
    saveRecentLibraries();
}

void LibraryStore::removeFromRecentLibraries(const Library &library) {
    QList<Library> libraries = recentLibraries();
    // Matches by id alone, unlike the insertion above. The current library and its file are not
    // touched.
    libraries.removeIf([&](const Library &entry) { return entry.id == library.id; });
    setRecentLibraries(std::move(libraries));
    saveRecentLibraries();
}

void LibraryStore::clearRecentLibraries(const std::optional<Uuid> &keptLibrary) {
    QList<Library> libraries = recentLibraries();
    // Without an id to keep, every entry goes; with one, only that entry stays, and an id not in
    // the list also leaves it empty.
    libraries.removeIf([&](const Library &entry) { return !keptLibrary || entry.id != *keptLibrary; });
    setRecentLibraries(std::move(libraries));
    saveRecentLibraries();
}

// Searches a local copy of the list, so the match is returned by value; a pointer or iterator into
// it would not outlive the call.
std::optional<Library> LibraryStore::recentLibrary(const Uuid &id) const {
    const QList<Library> libraries = recentLibraries();
    const auto entry =
        std::find_if(libraries.cbegin(), libraries.cend(), [&](const Library &library) { return library.id == id; });
    if (entry == libraries.cend())
        return std::nullopt;
    return *entry;
}

// Changes the name, the colour or both; an absent argument leaves that field alone. The same edit
// is applied to the recent entry and, when the ids match, to the current library, so the two
// records stay alike.
VoidResult LibraryStore::updateLibrary(const Uuid &id, const std::optional<QString> &name,
                                       const std::optional<LibraryColor> &color) {
    const QList<Library> before = recentLibraries();
    const auto entry = std::find_if(before.cbegin(), before.cend(),
                                    [&](const Library &library) { return library.id == id; });
    // The recent list decides whether the library is known: an id missing there succeeds without
    // writing anything.
    if (entry == before.cend())
        return success();
    const auto apply = [&](Library &library) {
        if (name)
            library.name = *name;
        if (color)
            library.color = *color;
    };
    QList<Library> recent = before;
    // The iterator belongs to the unedited list, so its offset is used to find the same entry in
    // the copy. The original stays intact for the rollback below.
    apply(recent[entry - before.cbegin()]);
    std::optional<Library> current = currentLibrary();
    const bool isCurrent = current && current->id == id;
    if (isCurrent)
        apply(*current);

    // Both files are written before memory changes, so a failed edit leaves files and memory as they were.
    if (const VoidResult saved = writeRegistryFile(recentLibrariesFileName, encodeLibraries(recent)); !saved)
        return saved;
    if (isCurrent) {
        const VoidResult saved =
            writeRegistryFile(currentLibraryFileName, json::encodeCompact(current->toJson()));
        if (!saved) {
            // The first file already holds the edit when the second write fails, so the old list
            // is written back. If that fails too it is only printed, and the caller still gets the
            // error of the write that failed first.
            if (const VoidResult restored = writeRegistryFile(recentLibrariesFileName, encodeLibraries(before));
                !restored)
                Console::print(QStringLiteral("⚠️ Failed to save recent libraries: ") + restored.error());
            return saved;
        }
    }
    // Changed in place, so published even when neither value differs: the sheets save unchanged values too.
    m_recentLibraries.mutate([&](QList<Library> &libraries) { libraries = recent; });
    if (!isCurrent)
        return success();
    m_currentLibrary.mutate([&](std::optional<Library> &library) { library = current; });
    // Queued, so the library manager takes the record over only after this edit has finished.
    QMetaObject::invokeMethod(this, &LibraryStore::currentLibraryInfoChanged, Qt::QueuedConnection);
    return success();
}

void LibraryStore::saveCurrentLibrary() {
    // With no current library this leaves the file as it is; removing it is the job of
    // recordCurrentLibrary.
    if (const std::optional<Library> current = currentLibrary())
        writeCurrentLibrary(*current);
}

void LibraryStore::writeCurrentLibrary(const Library &library) {
    const VoidResult saved = writeRegistryFile(currentLibraryFileName, json::encodeCompact(library.toJson()));
    if (!saved)
        Console::print(QStringLiteral("⚠️ Failed to save current library: ") + saved.error());
}

void LibraryStore::loadCurrentLibrary() {
    const Result<std::optional<QByteArray>> content = readRegistryFile(currentLibraryFileName);
    if (content && !content.value()) {
        setCurrentLibrary(std::nullopt);
        return;
    }
    // As with the recent list, a read error and a decode error end in the same branch.
    const Result<Library> library = content
                                        ? json::decodeObject<Library>(*content.value(), &Library::fromJson)
                                        : Result<Library>::failure(content.error());
    if (!library) {
        Console::print(QStringLiteral("⚠️ Failed to load current library: ") + library.error());
        setCurrentLibrary(std::nullopt);
        return;
    }
    // A library whose folder is gone is not current; the file stays for the day the folder comes back.
    if (!existsOnDisk(*library)) {
        setCurrentLibrary(std::nullopt);
        return;
    }
    setCurrentLibrary(*library);
    Console::print(QStringLiteral("📚 Loaded current library: ") + library->name);
}

// Makes a library current, or none. Memory is set first and write errors are only printed, so the
// session goes on with the new value even when the disk refuses it.
void LibraryStore::recordCurrentLibrary(const std::optional<Library> &library) {
    setCurrentLibrary(library);
    if (library) {
        writeCurrentLibrary(*library);
        // Adds the library to the recent list too, which stamps the time and saves that file.
        addToRecentLibraries(*library);
        return;
    }
    // With no current library the file is deleted instead of being written empty, since the loader
    // takes a missing file as "none". The recent list stays unchanged.
    if (const QString path = registryFile(currentLibraryFileName); !path.isEmpty())
        QFile::remove(path);
}

} // namespace tarvel
