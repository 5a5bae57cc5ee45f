/*
 * Keeps one mutex-guarded set of path keys: claim() inserts a key and returns a shared Claim,
 * whose destructor removes it.
 */
#include "library/assetfilenames.h"

#include <QDir>

namespace tarvel {

AssetFileNames::Claim::Claim(std::shared_ptr<AssetFileNames> names, QString key)
    : m_names(std::move(names))
    , m_key(std::move(key)) {
}

AssetFileNames::Claim::~Claim() {
    // m_names is a shared pointer, so the set is still alive here.
    m_names->release(m_key);
}

void AssetFileNames::Claim::setWritten(const FileIdentity &file) {
    const std::lock_guard lock(m_mutex);
    m_written = file;
}

std::optional<FileIdentity> AssetFileNames::Claim::written() const {
    const std::lock_guard lock(m_mutex);
    return m_written;
}

bool AssetFileNames::Claim::covers(const QString &path) const {
    return keyOf(path) == m_key;
}

QString AssetFileNames::keyOf(const QString &path) {
    // Text only, the disk is not asked: "/lib/./A.PNG" gives "/lib/a.png".
    return QDir::cleanPath(path).toCaseFolded();
}

std::shared_ptr<AssetFileNames::Claim> AssetFileNames::claim(const QString &path) {
    QString key = keyOf(path);
    {
        const std::lock_guard lock(m_mutex);
        // Looked up and inserted under one lock, or two threads could both claim the key.
        if (m_claimed.contains(key))
            return nullptr;
        m_claimed.insert(key);
    }
    // std::make_shared cannot reach the private constructor.
    return std::shared_ptr<Claim>(new Claim(shared_from_this(), std::move(key)));
}

void AssetFileNames::release(const QString &key) {
    const std::lock_guard lock(m_mutex);
    m_claimed.remove(key);
}

} // namespace tarvel
