#include "library/librarymanager.h"
#include "library/assetfilejournal.h"
#include "library/assetfilenames.h"
#include "library/heldfilepaths.h"
#include "library/libraryassetpath.h"

#include "library/librarynotification.h"
#include "library/searchvocabulary.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/notificationcenter.h"
#include "platform/poolrun.h"
#include "platform/systemclock.h"
#include "platform/taskhandle.h"
#include "storage/databasemanager.h"
#include "storage/folderurl.h"
#include "storage/librarystore.h"

#include <QDir>
#include <QPointer>
#include <QScopeGuard>

#include <algorithm>

namespace tarvel {

LibraryManager::LibraryManager(Dependencies dependencies, QObject *parent)
    : QObject(parent)
    , m_clock(dependencies.clock)
    , m_notifications(dependencies.notifications)
    , m_database(dependencies.database)
    , m_libraryStore(dependencies.libraryStore)
    , m_services(dependencies.services.withStandIns())
    , m_assetsDidChangeWorkItem(dependencies.clock, this,
                                [this] { post(LibraryNotification::libraryAssetsDidChange); })
    , m_heldFilePaths(std::make_shared<HeldFilePaths>())
    , m_fileJournal(std::make_shared<AssetFileJournal>(
          dependencies.database,
          [manager = QPointer<LibraryManager>(this)](const QStringList &sentences) {
              if (manager)
                  manager->tellAboutFiles(sentences);
          }))
    , m_assetFileNames(std::make_shared<AssetFileNames>())
    , m_searchIndexUpdate(dependencies.clock, this,
                          [this] {
                              if (!assets.get().isEmpty())
                                  searchIndex();
                          })
    , m_visionQueue({dependencies.clock, dependencies.notifications, m_services,
                     [this] { return currentLibrary.get().has_value(); },
                     [this] { return librarySettings.get().enableAITagging; },
                     [this](const Uuid &assetID) { return assetWithID(assetID); },
                     [this](Asset asset, CancellationToken loopToken) {
                         return processVisionAsset(std::move(asset), std::move(loopToken));
                     },
                     [this](const Uuid &assetID, const VisionError &error) {
                         recordAnalysisFailure(assetID, error);
                     },
                     [this](const Uuid &assetID) { return areThumbnailsLeftToDraw(assetID); }}) {
    // The registry announces a renamed or recoloured current library after its own change has finished.
    connect(&m_libraryStore, &LibraryStore::currentLibraryInfoChanged, this,
            &LibraryManager::refreshCurrentLibraryInfo);
    // Registered before any view's observer, so that the log is up to date when they hear of a change.
    assets.observe(this, [this](const AssetList &list) {
        ++m_assetsRevision;
        m_searchIndexUpdate.schedule(searchIndexUpdateDelay);
        if (m_positionsEditedInPlace)
            m_assetAppendLog.recordEdits(*m_positionsEditedInPlace);
        else
            m_assetAppendLog.record(list.size(), m_isAppendingAssets);
    });
    // After the open that loaded them has printed what it loaded.
    isLoaded.observe(this, [this](bool loaded) {
        if (!loaded)
            return;
        // Made before the first import asks for them, off the main thread.
        heldFilePaths();
        QMetaObject::invokeMethod(this, &LibraryManager::resumeUnfinishedRegeneration,
                                  Qt::QueuedConnection);
    });
    Console::print(QStringLiteral("📁 LibraryManager initialized, waiting for library to open..."));
}

LibraryManager::~LibraryManager() = default;

LibraryManager &LibraryManager::shared() {
    // Never destroyed: tasks of the manager may still be pending when the application quits.
    static LibraryManager *const instance = new LibraryManager(
        {SystemClock::instance(), NotificationCenter::defaultCenter(), DatabaseManager::shared(),
         LibraryStore::shared(), LibraryServices::application()});
    return *instance;
}

void LibraryManager::setServices(const LibraryServices &services) {
    m_services = services.withStandIns();
}

void LibraryManager::tellAboutFiles(const QStringList &sentences) {
    for (const QString &sentence : sentences)
        tellAboutFiles(sentence, {});
}

void LibraryManager::tellAboutFiles(const QString &sentence, const QStringList &lines) {
    Console::print(QStringLiteral("⚠️ ") + sentence);
    for (const QString &line : lines)
        Console::print(QStringLiteral("   ") + line);
    QVariantMap told{{QStringLiteral("message"), sentence}};
    if (!lines.isEmpty())
        told.insert(QStringLiteral("details"), lines);
    m_notifications.post(LibraryNotification::libraryFilesNotice, this, told);
}

std::optional<QUrl> LibraryManager::libraryDirectory(const QString &relativePath) const {
    const std::optional<Library> library = currentLibrary.get();
    if (!library)
        return std::nullopt;
    const QString root = folderPath(library->path);
    if (root.isEmpty())
        return std::nullopt;
    return folderURL(QDir(root).filePath(relativePath));
}

std::optional<QUrl> LibraryManager::assetsDirectory() const {
    return libraryDirectory(QStringLiteral("Library/Assets"));
}

std::optional<QUrl> LibraryManager::thumbnailsDirectory() const {
    return libraryDirectory(QStringLiteral("Library/Thumbnails"));
}

std::optional<QUrl> LibraryManager::assetFileURL(const Asset &asset) const {
    const std::optional<QString> file = libraryAssetPath(asset.filePath);
    if (!file)
        return std::nullopt;
    return QUrl::fromLocalFile(*file);
}

std::optional<QString> LibraryManager::libraryAssetPath(const QString &filePath) const {
    const std::optional<QUrl> directory = assetsDirectory();
    if (!directory)
        return std::nullopt;
    return assetFileInFolder(folderPath(*directory), filePath);
}

std::shared_ptr<HeldFilePaths> LibraryManager::heldFilePaths() {
    // Made, but of a list changed since by another way than the manager's edits (set whole from outside),
    // or whose build failed: made anew.
    if (m_heldFilePaths->hasFailed() || (m_heldFilePaths->isReady() && !areHeldFilePathsInStep()))
        m_heldFilePaths = std::make_shared<HeldFilePaths>();
    if (m_heldFilePaths->needsBuilding())
        buildHeldFilePaths();
    return m_heldFilePaths;
}

void LibraryManager::buildHeldFilePaths() {
    // Edits from here on wait in the held paths until the build of this copy has made them.
    // The global pool: its thumbnail decodes at the launch go first, and a pass over the paths is short.
    runOnPool([build = m_heldFilePaths->startBuilding(), list = assets.get()] { build->run(list); });
}

bool LibraryManager::areHeldFilePathsInStep() const {
    return m_heldFilePaths->holderCount() == assets.get().size();
}

bool LibraryManager::areHeldFilePathsMade() const {
    return m_heldFilePaths->isReady();
}

bool LibraryManager::holdsFilePath(const QString &path) const {
    if (areHeldFilePathsInStep())
        return m_heldFilePaths->contains(path);
    // Still being made (the main thread does not wait for it), or out of step: one pass over the paths
    // costs a millisecond or two at 100,000 assets.
    const AssetList current = assets.get();
    return std::any_of(current.cbegin(), current.cend(), [&path](const Asset &asset) { return asset.filePath == path; });
}

void LibraryManager::editAssetsInPlace(const QList<qsizetype> &positions,
                                       const std::function<void(AssetList &)> &change) {
    changeAssets(change, positions);
}

void LibraryManager::changeAssets(const std::function<void(AssetList &)> &change,
                                  std::optional<QList<qsizetype>> editedInPlace, bool onlyAppends) {
    // A change that throws may have changed some assets already: the list is published as it is, recorded
    // as a change of any kind, so that nothing made of the list before (an index, a view's order) passes
    // for one of it.
    bool changed = false;
    const auto forgetKind = qScopeGuard([this] {
        m_positionsEditedInPlace.reset();
        m_isAppendingAssets = false;
    });
    try {
        assets.mutate([&](AssetList &list) {
            change(list);
            changed = true;
            // Read by the append log's observer when the change is published.
            m_positionsEditedInPlace = std::move(editedInPlace);
            m_isAppendingAssets = onlyAppends;
        });
    } catch (...) {
        if (!changed)
            assets.mutate([](AssetList &) {});
        throw;
    }
}

bool LibraryManager::editAssetInPlace(const Uuid &assetID, const std::function<void(Asset &)> &change) {
    const std::optional<qsizetype> position = positionOfAsset(assetID);
    if (!position)
        return false;
    editAssetsInPlace({*position}, [&](AssetList &list) { change(list[*position]); });
    return true;
}

void LibraryManager::replaceAssets(const AssetList &list) {
    const quint64 formerRevision = m_assetsRevision;
    assets.set(list);
    // Made anew for this list; an import still on its way into the former list keeps that list's paths.
    m_heldFilePaths = std::make_shared<HeldFilePaths>();
    if (m_assetsRevision == formerRevision)
        return; // the same list
    // What was folded of the former list is not kept for another library's. The new list's index is made
    // when first asked for: the views ask once they show the list, as a build beside their first pass over
    // the same 100,000 assets made that pass several times slower on two cores.
    m_searchIndex = {};
    m_searchIndexRevision = 0;
    m_searchIndexUpdate.cancel();
}

void LibraryManager::notifyAssetsDidChange(bool immediate) {
    if (immediate) {
        m_assetsDidChangeWorkItem.cancel();
        post(LibraryNotification::libraryAssetsDidChange);
        return;
    }
    m_assetsDidChangeWorkItem.schedule(assetsDidChangeDebounceInterval);
}

bool LibraryManager::isAssetsDidChangePending() const {
    return m_assetsDidChangeWorkItem.isPending();
}

void LibraryManager::post(const QString &name) {
    m_notifications.post(name, this);
}

void LibraryManager::startDatabaseWrite(DatabaseWrite write, QString successLine, QString failurePrefix) {
    startTask(this,
              [this, write = std::move(write), successLine = std::move(successLine),
               failurePrefix = std::move(failurePrefix)](CancellationToken token) -> QCoro::Task<void> {
                  // Without a library there is nothing to keep; a library without its database would lose
                  // the edit, which must not pass for a success. (Not a conditional expression around the
                  // co_await: GCC 12 destroyed the result of such a one twice.)
                  VoidResult written =
                      VoidResult::failure(QStringLiteral("The library's database is not open"));
                  if (!currentLibrary.get().has_value() || m_hasDatabase) {
                      written = co_await write(m_database);
                      token.throwIfCancelled();
                  }
                  if (!written)
                      Console::print(failurePrefix + written.error());
                  else if (!successLine.isEmpty())
                      Console::print(successLine);
              });
}

QStringList LibraryManager::expandSearchQuery(const QString &query) {
    return SearchVocabulary::expandSearchQuery(query);
}

bool LibraryManager::matchesAtWordStart(QStringView term, QStringView text) {
    return SearchVocabulary::matchesAtWordStart(term, text);
}

int LibraryManager::attributeFilterScore(const QString &query, const SearchAttributes &asset) {
    return SearchVocabulary::attributeFilterScore(query, asset);
}

bool LibraryManager::contradictsAttributeFilters(const QString &query, const SearchAttributes &asset) {
    return SearchVocabulary::contradictsAttributeFilters(query, asset);
}

} // namespace tarvel
