/*
 * Keeps decoded thumbnails in memory up to a cost limit and empties itself when system memory runs
 * short. The images lie in m_store under their full keys; two further maps record which keys
 * belong to an asset, for removal, and which key a bare look-up should use. The store can drop an
 * image while the maps still name it, so a key found in a map is no promise that its image exists.
 * The store and the maps have a lock each, which lets callers on several threads use the cache.
 */
#include "library/thumbnailcache.h"

#include "platform/console.h"
#include "platform/systemclock.h"

#include <QCoreApplication>

#include <unistd.h>

#include <algorithm>
#include <mutex>

using namespace std::chrono_literals;

namespace tarvel {

namespace {

constexpr qint64 mebibyte = qint64(1) << 20;
constexpr qint64 gibibyte = qint64(1) << 30;

// Separates base and size in a key: "X_s256" is base X at size 256.
const QString sizeMarker = QStringLiteral("_s");

// The system's memory-pressure level is read this often; a reading costs one small /proc file.
constexpr auto memoryPressurePollInterval = 1s;

// The bytes of a 32-bit-per-pixel bitmap, which is what a decoded thumbnail takes.
qint64 costOf(const QImage &image) {
    // Widened before multiplying, so large sides cannot overflow int. A 512 by 512 image costs
    // 1,048,576 bytes, one mebibyte.
    return qint64(image.width()) * qint64(image.height()) * 4;
}

// Whole text as a decimal integer with an optional sign; no spaces, no other characters.
std::optional<qint64> strictInteger(QStringView text) {
    // Accepts "256" and "+256", but not "256px", a lone sign or an empty text.
    const QStringView digits = text.startsWith(u'+') || text.startsWith(u'-') ? text.mid(1) : text;
    if (digits.isEmpty() ||
        !std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return std::nullopt;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok); // fails on overflow
    return ok ? std::optional(value) : std::nullopt;
}

} // namespace

ThumbnailCache &ThumbnailCache::shared() {
    // Held by a pointer that is never deleted, so no destructor runs at program exit while other
    // threads may still use the cache. Without an application object it stays on the creating
    // thread and polling starts all the same.
    static ThumbnailCache *const cache = [] {
        auto *created = new ThumbnailCache();
        if (QCoreApplication *application = QCoreApplication::instance()) {
            // Callers on any thread may create it, but it belongs to the main thread.
            if (created->thread() != application->thread())
                created->moveToThread(application->thread());
            // The cache outlives the application object; its timer must not.
            qAddPostRoutine([] { shared().memoryPressureWatcher().stopPolling(); });
        }
        created->memoryPressureWatcher().startPolling(SystemClock::instance(), memoryPressurePollInterval);
        return created;
    }();
    return *cache;
}

ThumbnailCache::ThumbnailCache(qint64 totalCostLimit)
    : m_store(totalCostLimit)
    , m_memoryPressureWatcher(QStringLiteral("com.tarvel.thumbnail-cache.memory-pressure"),
                              [this](MemoryPressureLevel level) { handleMemoryPressure(level); }) {
}

ThumbnailCache::~ThumbnailCache() = default;

// Tries the exact key, then, for a key without a size, the preferred one. After inserts of
// "X_s256" and "X_s512", a look-up of "X" gives the 512 image, while "X_s128" gives nothing.
std::optional<QImage> ThumbnailCache::image(const QString &key) {
    if (std::optional<QImage> exact = storedImage(key))
        return exact;
    // A sized key asks for one size; a different size would show too blurred or cost a rescale.
    if (key.contains(sizeMarker))
        return std::nullopt;

    QString preferredKey;
    {
        std::lock_guard lock(m_keysLock);
        const auto preferred = m_preferredKeyByBaseKey.constFind(key);
        if (preferred == m_preferredKeyByBaseKey.cend())
            return std::nullopt;
        preferredKey = *preferred;
    }
    if (std::optional<QImage> largest = storedImage(preferredKey))
        return largest;

    // Evicted: forget it, so that the next insert of any size of this base becomes preferred.
    std::lock_guard lock(m_keysLock);
    m_preferredKeyByBaseKey.remove(key);
    return std::nullopt;
}

void ThumbnailCache::insert(const QImage &image, const QString &key) {
    {
        std::lock_guard lock(m_storeLock);
        m_store.insert(key, new QImage(image), costOf(image));
    }
    // A key without a size is its own base.
    const QString base = baseKey(key).value_or(key);
    const qint64 size = pixelSize(key, image);

    // storedImage takes m_storeLock while this lock is held below. The order is therefore
    // m_keysLock before m_storeLock; taking them the other way round elsewhere could deadlock.
    std::lock_guard lock(m_keysLock);
    if (const std::optional<Uuid> asset = assetID(key))
        m_keysByAssetID[*asset].insert(key);
    // The larger size wins, and at equal size the newer key: after "X_s256", an insert of "X_s512"
    // takes over and a later "X_s128" changes nothing.
    const auto preferred = m_preferredKeyByBaseKey.find(base);
    if (preferred == m_preferredKeyByBaseKey.end()) {
        m_preferredKeyByBaseKey.insert(base, key);
        return;
    }
    // The look-up counts as a use of the preferred image, the one bare look-ups answer with.
    if (size >= pixelSize(*preferred, storedImage(*preferred)))
        *preferred = key;
}

void ThumbnailCache::removeImages(const Uuid &assetId) {
    QSet<QString> keys;
    {
        std::lock_guard lock(m_keysLock);
        // take also removes the asset's record. For an unknown id it returns an empty set, and the
        // rest does nothing.
        keys = m_keysByAssetID.take(assetId);
        QSet<QString> bases;
        for (const QString &key : std::as_const(keys))
            bases.insert(baseKey(key).value_or(key));
        for (const QString &base : std::as_const(bases)) {
            const auto preferred = m_preferredKeyByBaseKey.constFind(base);
            // Drops a preferred key only if it is among those being removed, so that bare look-ups
            // no longer lead to it.
            if (preferred != m_preferredKeyByBaseKey.cend() && keys.contains(*preferred))
                m_preferredKeyByBaseKey.erase(preferred);
        }
    }
    for (const QString &key : std::as_const(keys))
        removeStoredImage(key);
}

void ThumbnailCache::removeAll() {
    {
        std::lock_guard lock(m_storeLock);
        m_store.clear();
    }
    std::lock_guard lock(m_keysLock);
    m_keysByAssetID.clear();
    m_preferredKeyByBaseKey.clear();
}

// Both raised levels empty the cache and differ only in the message. Images already handed out
// stay usable, because callers hold their own QImage.
void ThumbnailCache::handleMemoryPressure(MemoryPressureLevel level) {
    switch (level) {
    case MemoryPressureLevel::critical:
        removeAll();
        Console::print(QStringLiteral("⚠️ Thumbnail cache cleared on critical memory pressure"));
        return;
    case MemoryPressureLevel::warning:
        removeAll();
        Console::print(QStringLiteral("⚠️ Thumbnail cache cleared on memory pressure warning"));
        return;
    case MemoryPressureLevel::normal:
        return;
    }
}

std::optional<QString> ThumbnailCache::baseKey(const QString &key) {
    // The last marker counts, so "a_s1_s256" has the base "a_s1".
    const qsizetype marker = key.lastIndexOf(sizeMarker);
    if (marker < 0)
        return std::nullopt;
    return key.left(marker);
}

// The size written in the key goes before the real one: "X_s512" counts as 512 whatever the image
// measures. Without a readable number the longer side counts, and without an image 0, so that a
// new insert can take over.
qint64 ThumbnailCache::pixelSize(const QString &key, const std::optional<QImage> &image) {
    const qsizetype marker = key.lastIndexOf(sizeMarker);
    if (marker >= 0)
        if (const std::optional<qint64> size =
                strictInteger(QStringView(key).mid(marker + sizeMarker.size())))
            return *size;
    if (image)
        return std::max(image->width(), image->height());
    return 0;
}

// The id is the first non-empty piece between underscores; a key that does not start with a valid
// id gives nothing, and removeImages cannot reach its image.
std::optional<Uuid> ThumbnailCache::assetID(const QString &key) {
    const QStringList pieces = key.split(u'_', Qt::SkipEmptyParts);
    if (pieces.isEmpty())
        return std::nullopt;
    return Uuid::parse(pieces.constFirst());
}

// One part in 32 of the memory, held between 256 and 512 MiB: 12 GiB gives 384 MiB, while 4 GiB or
// an unknown 0 gives 256 MiB. At 16 GiB both rules meet at 512 MiB.
qint64 ThumbnailCache::totalCostLimitFor(qint64 physicalMemory) {
    if (physicalMemory >= 16 * gibibyte)
        return 512 * mebibyte;
    return std::max(physicalMemory / 32, 256 * mebibyte);
}

qint64 ThumbnailCache::physicalMemory() {
    // sysconf returns -1 when it cannot tell.
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return 0; // unknown: the smallest limit
    return qint64(pages) * qint64(pageSize);
}

qint64 ThumbnailCache::totalCostLimit() const {
    std::lock_guard lock(m_storeLock);
    return m_store.maxCost();
}

qint64 ThumbnailCache::totalCost() const {
    std::lock_guard lock(m_storeLock);
    return m_store.totalCost();
}

// Copies the QImage while the lock is held, since the pointer is good only as long as the store
// keeps the entry. The copy shares the pixels, so it is cheap.
std::optional<QImage> ThumbnailCache::storedImage(const QString &key) const {
    std::lock_guard lock(m_storeLock);
    if (const QImage *stored = m_store.object(key))
        return *stored;
    return std::nullopt;
}

void ThumbnailCache::removeStoredImage(const QString &key) {
    std::lock_guard lock(m_storeLock);
    m_store.remove(key);
}

} // namespace tarvel
