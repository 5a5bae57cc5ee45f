#pragma once

#include "model/asset.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QString>
#include <QWaitCondition>

namespace tarvel {

class AssetListLease;

// The filePath values that one asset list's assets hold, each with the number of assets that hold it:
// what an import or a rename asks before it takes a file name. A path is held by its asset also while its
// file is missing, so a new or renamed file never takes it. Made once per list on a pool thread from the
// manager's list, borrowed through an AssetListLease (a pass over every asset takes tens of milliseconds at
// 100,000 assets, too long for the main thread), then kept in step by the library manager's edits, so that
// a question costs the same in a library of any size.
//
// The manager's edits meet the build in the lease: an edit takes the list back before it changes it and
// hands the changed list to the build, which then starts again over it. So each change of the list is
// counted (listChanged(), called before the list is handed back), and an edit of the paths is applied only
// when the paths were made from a list before that change; made from a later one, they hold it already.
//
// Thread-safe: the manager changes it on the main thread while the import worker asks it on its own.
class HeldFilePaths final {
public:
    // ---- The library manager's side (the main thread) ----
    // Whether no build was started yet: nothing is known of the list.
    bool needsBuilding() const;
    // A build is on its way: questions wait for it from here on.
    void startBuilding();
    // Whether the paths are made: a question is answered at once.
    bool isReady() const;
    // The number of holders counted once made: the length of the list they are in step with; -1 before.
    qsizetype holderCount() const;
    // The list was changed, before the builds reading it are given it back.
    void listChanged();
    // An asset came with this path.
    void add(const QString &path);
    // An asset with this path went: one holder fewer; a path with none left is free.
    void remove(const QString &path);
    // An asset's path changed: `from` is held once less and `to` once more.
    void move(const QString &from, const QString &to);

    // ---- The build's side (a pool thread) ----
    // Makes the paths from the leased list, again over each list handed back after an edit.
    void build(AssetListLease &lease);

    // ---- Any thread ----
    // Waits for a build on its way: never on the main thread, which the build may need for an edit.
    bool contains(const QString &path) const;

private:
    enum class State { notBuilt, building, ready };

    // Whether an edit of the paths made now is one the paths do not hold yet.
    bool takesEdit() const;

    mutable QMutex m_mutex;
    mutable QWaitCondition m_built;
    QHash<QString, qsizetype> m_holders;
    qsizetype m_holderCount = 0;
    State m_state = State::notBuilt;
    quint64 m_listRevision = 0;  // the changes of the list counted so far
    quint64 m_builtRevision = 0; // the revision of the list the paths were made from
};

} // namespace tarvel
