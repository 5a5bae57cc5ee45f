#pragma once

#include "model/asset.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QString>

namespace tarvel {

// The filePath values that the open library's assets hold, each with the number of assets that hold it:
// what an import or a rename asks before it takes a file name. A path is held by its asset also while its
// file is missing, so a new or renamed file never takes it. Kept in step with the asset list by the
// library manager's edits, so that a question costs the same in a library of any size (a set made from
// every asset for each import took tens of milliseconds at 100,000 assets).
//
// Thread-safe: the manager changes it on the main thread while the import worker asks it on its own.
class HeldFilePaths final {
public:
    // Holds exactly the paths of `assets`.
    void reset(const QList<Asset> &assets);
    // An asset came with this path.
    void add(const QString &path);
    // An asset with this path went: one holder fewer; a path with none left is free.
    void remove(const QString &path);
    // An asset's path changed: `from` is held once less and `to` once more.
    void move(const QString &from, const QString &to);

    bool contains(const QString &path) const;
    // The number of holders counted: the length of the asset list it is in step with.
    qsizetype holderCount() const;

private:
    mutable QMutex m_mutex;
    QHash<QString, qsizetype> m_holders;
    qsizetype m_holderCount = 0;
};

} // namespace tarvel
