#pragma once

#include "model/assetlist.h"

#include <QHash>
#include <QList>
#include <QString>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

namespace tarvel {

// The filePath values that one asset list's assets hold, each with the number of assets that hold it:
// what an import or a rename asks before it takes a file name. A path is held by its asset also while its
// file is missing, so a new or renamed file never takes it. Made once per list on a pool thread from a
// copy of the manager's list (a pass over every asset takes tens of milliseconds at 100,000 assets, too
// long for the main thread), then kept in step by the library manager's edits, so that a question costs
// the same in a library of any size.
//
// The build reads the copy it was given when it started; the manager's edits made meanwhile wait here and
// are applied in their order once the paths of that copy are made.
//
// Thread-safe: the manager changes it on the main thread while the import worker asks it on its own. Made
// by std::make_shared: a build holds it.
class HeldFilePaths final : public std::enable_shared_from_this<HeldFilePaths> {
public:
    // One build of the paths, run once on a pool thread. However its task ends, the waits end with it: a
    // build destroyed before it ran (its task threw, or never ran) leaves the paths not made.
    class Build final {
    public:
        explicit Build(std::shared_ptr<HeldFilePaths> paths)
            : m_paths(std::move(paths)) {}
        ~Build();
        Q_DISABLE_COPY_MOVE(Build)

        // Makes the paths from `list`, the copy taken when the build started, then applies the edits made since.
        void run(const AssetList &list);

    private:
        std::shared_ptr<HeldFilePaths> m_paths;
        bool m_ran = false;
    };

    // ---- The library manager's side (the main thread) ----
    // Whether no build was started yet: nothing is known of the list.
    bool needsBuilding() const;
    // Whether a build ended without making the paths: these paths are of no use, and new ones are made.
    bool hasFailed() const;
    // A build of the list as it is now is on its way: edits from here on wait for it, and so do questions.
    // Run the build on a pool thread; its last copy gone ends it.
    std::shared_ptr<Build> startBuilding();
    // Whether the paths are made: a question is answered at once.
    bool isReady() const;
    // The number of holders counted once made: the length of the list they are in step with; -1 before.
    qsizetype holderCount() const;
    // An asset came with this path.
    void add(const QString &path);
    // An asset with this path went: one holder fewer; a path with none left is free.
    void remove(const QString &path);
    // An asset's path changed: `from` is held once less and `to` once more.
    void move(const QString &from, const QString &to);

    // ---- Any thread ----
    // Waits for a build on its way: never on the main thread, whose edits the build does not wait for but
    // which would sit idle meanwhile. False when the paths are not made (the build failed): nothing is
    // known then of what the assets hold.
    bool waitUntilMade() const;
    // Whether an asset holds the path, once the build on its way is done (see waitUntilMade). A path counts
    // as held while the paths are not made, so that no name is handed out on a guess.
    bool contains(const QString &path) const;

private:
    enum class State { notBuilt, building, ready, failed };

    // The end of a build: made from `list`, or (none) failed.
    void finishBuild(const AssetList *list);
    // An edit of the paths: `from` held once less, `to` once more (either may be absent).
    struct Edit {
        std::optional<QString> from;
        std::optional<QString> to;
    };

    // Applies the edit now, or keeps it for the build on its way. Under the lock.
    void edit(Edit edit);
    void apply(const Edit &edit);

    // The standard library's: ThreadSanitizer cannot see a wait on Qt's condition release its mutex.
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_built;
    QHash<QString, qsizetype> m_holders;
    qsizetype m_holderCount = 0;
    State m_state = State::notBuilt;
    QList<Edit> m_editsDuringBuild;
};

} // namespace tarvel
