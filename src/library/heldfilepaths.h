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
    // The asset list was replaced by another: the paths are made from it again when next asked for
    // through the library manager, so that opening a library does not wait on a pass over every asset
    // (tens of milliseconds on the main thread at 100,000 assets) for a question that may never come.
    void markOutOfStep();
    // An asset came with this path.
    void add(const QString &path);
    // An asset with this path went: one holder fewer; a path with none left is free.
    void remove(const QString &path);
    // An asset's path changed: `from` is held once less and `to` once more.
    void move(const QString &from, const QString &to);

    bool contains(const QString &path) const;
    // The number of holders counted: the length of the asset list it is in step with; -1 once marked out
    // of step, until the next reset.
    qsizetype holderCount() const;

private:
    mutable QMutex m_mutex;
    QHash<QString, qsizetype> m_holders;
    qsizetype m_holderCount = 0;
    bool m_isInStep = true;
};

} // namespace tarvel
