#pragma once

#include "library/memorypressurewatcher.h"
#include "platform/uuid.h"

#include <QCache>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>

#include <mutex>
#include <optional>

namespace tarvel {

// Decoded thumbnails kept in memory, so that the views never decode the same thumbnail file twice while
// memory allows. Entries cost their decoded bitmap bytes; when the total would pass the limit, the least
// recently used go first.
//
// Keys: "<ASSET-ID>" is the small thumbnail file at its stored size, "<ASSET-ID>_full" the large one, and
// either followed by "_s<N>" is that file decoded to at most N pixels on its longer side (ThumbnailLoader::
// cacheKey builds them). A lookup of a bare key ("<ASSET-ID>") is answered by the largest size cached for
// it, so a cell can show a sharper image it already has; a sized key answers only for itself.
//
// Safe across threads: the views look it up and drop images on the main thread, the thumbnail loader looks
// it up and fills it on its own thread, and the memory-pressure watcher empties it from its own; the store
// and the key indexes each have their lock.
class ThumbnailCache final : public QObject {
    Q_OBJECT

public:
    // The one cache of the application, created on first use, watching the system's memory, never destroyed.
    static ThumbnailCache &shared();

    // A cache holding at most `totalCostLimit` bytes of decoded pixels. It reacts to memory pressure only
    // as memoryPressureWatcher() reports it, which polls nothing until told to.
    explicit ThumbnailCache(qint64 totalCostLimit = totalCostLimitFor(physicalMemory()));
    ~ThumbnailCache() override;

    // The image under `key`; for a bare key without an image of its own, the largest size cached for it.
    std::optional<QImage> image(const QString &key);
    // Stores `image` under `key`, replacing what was there, and records the key for its asset and base.
    void insert(const QImage &image, const QString &key);
    // Drops every size and variant cached for the asset, with its bookkeeping. Later requests read the files.
    void removeImages(const Uuid &assetId);
    // Empties the cache and its bookkeeping. Safe from any thread.
    void removeAll();
    // Empties the cache on a warning or a critical level, with a console line naming it.
    void handleMemoryPressure(MemoryPressureLevel level);

    // The part of `key` before its last "_s"; none when the key has no "_s".
    static std::optional<QString> baseKey(const QString &key);
    // The number after the last "_s" of `key`, else the longer side of `image`, else 0.
    static qint64 pixelSize(const QString &key, const std::optional<QImage> &image = std::nullopt);
    // The asset a key belongs to: its first non-empty piece between "_" read as a UUID.
    static std::optional<Uuid> assetID(const QString &key);

    // 512 MiB on machines of 16 GiB or more, else 1/32 of the memory but at least 256 MiB.
    static qint64 totalCostLimitFor(qint64 physicalMemory);
    // The machine's physical memory in bytes.
    static qint64 physicalMemory();

    qint64 totalCostLimit() const;
    // Bytes of decoded pixels held now.
    qint64 totalCost() const;

    // The watcher whose reports reach handleMemoryPressure() on its own thread.
    MemoryPressureWatcher &memoryPressureWatcher() { return m_memoryPressureWatcher; }

private:
    std::optional<QImage> storedImage(const QString &key) const;
    void removeStoredImage(const QString &key);

    // The store locks itself; m_keysLock guards only the two indexes. insert() looks the store up while it
    // holds m_keysLock, never the other way round, so the two cannot deadlock.
    mutable std::mutex m_storeLock;
    mutable QCache<QString, QImage> m_store;

    std::mutex m_keysLock;
    QHash<Uuid, QSet<QString>> m_keysByAssetID;
    QHash<QString, QString> m_preferredKeyByBaseKey;

    // Last member: its thread stops before the state its handler empties goes.
    MemoryPressureWatcher m_memoryPressureWatcher;
};

} // namespace tarvel
