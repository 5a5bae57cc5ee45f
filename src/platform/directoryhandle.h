#pragma once

#include "platform/fileidentity.h"
#include "platform/newfile.h"
#include "platform/result.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace tarvel {

// An open folder, held by its descriptor, and what is done inside it by name: the entries' status, their
// removal, renames and new folders. Paths below it are resolved by the kernel with no link followed and
// without leaving it, so that a path read from outside (a library's database may come from someone else)
// reaches only what lies beneath the folder, whatever ".." or links it holds.
//
// Names are the system's bytes; a name is one path component. A failure's message names the path shortly
// (a path from outside may be thousands of characters long). Move-only; any thread, one at a time.
class DirectoryHandle final {
public:
    // How a path beneath the folder is resolved. `kernel` asks openat2 with RESOLVE_BENEATH and
    // RESOLVE_NO_SYMLINKS, and walks where the kernel lacks it (before Linux 5.6, or a sandbox that answers
    // ENOSYS); `walk` opens one component at a time with O_NOFOLLOW, taking ".." back along the way it came
    // and refusing it at the folder itself.
    enum class Resolution { kernel, walk };

    // What a failure was, for the callers that tell an entry that is not there from one that is refused.
    enum class Failure {
        absent,    // no such entry (a missing folder on the way included)
        outside,   // the path leaves the folder, is absolute, or is no path (empty, holding a NUL)
        link,      // a link on the way, or where a folder was expected
        notFolder, // a file where a folder was expected
        badName,   // a name or path the system takes for none (too long, or not in the disk's encoding)
        other,     // any other error of the system (permissions, too many open files, ...)
    };

    // The status of one entry, as the entry itself is (a link is not followed).
    struct EntryStatus {
        enum class Kind { file, folder, link, other };
        FileIdentity identity;
        Kind kind = Kind::other;
        quint64 linkCount = 0; // the names the file has in all
    };

    DirectoryHandle() = default; // holds no folder
    ~DirectoryHandle();
    DirectoryHandle(DirectoryHandle &&other) noexcept;
    DirectoryHandle &operator=(DirectoryHandle &&other) noexcept;
    Q_DISABLE_COPY(DirectoryHandle)

    // Opens the folder at `path`, following links to it and along it: the folder the caller names, wherever
    // it lies (a library on another disk, reached through a link).
    static Result<DirectoryHandle> open(const QString &path);
    // The status of the file at `path`, its last component not followed; none when nothing is there.
    static Result<std::optional<EntryStatus>> pathStatus(const QString &path);
    // The name's bytes; none for a text that cannot be one component (empty, ".", "..", holding "/" or a NUL).
    static std::optional<QByteArray> componentName(const QString &name);

    bool isValid() const { return m_descriptor >= 0; }
    // The folder's own identity.
    FileIdentity identity() const;

    // The folder that `relativePath` (bytes, "/"-separated) names beneath this one: an empty path or "."
    // gives this folder again. Fails with `outside` for an absolute path or one whose ".." would leave this
    // folder, with `link` when a component is a link.
    Result<DirectoryHandle> openBeneath(const QByteArray &relativePath, Resolution resolution = Resolution::kernel,
                                        Failure *failure = nullptr) const;

    // The status of the entry `name` (with `followLink`, of what a link there points to); none when there is
    // none.
    Result<std::optional<EntryStatus>> entryStatus(const QByteArray &name, bool followLink = false,
                                                   Failure *failure = nullptr) const;
    // Removes the entry `name` (a file or a link, never what the link points to; not a folder).
    VoidResult removeEntry(const QByteArray &name, Failure *failure = nullptr) const;
    // Removes the entry `name` while it is the file `file`: fails with `absent` when no entry or another
    // file has the name (one that took it since the caller wrote its own there).
    VoidResult removeFile(const QByteArray &name, const FileIdentity &file, Failure *failure = nullptr) const;
    // Removes the entry `name` and, for a folder, everything in it, no link followed: a link is removed
    // itself. Nested deeper than `maxDepth` folders, the rest stays and the removal fails. A missing entry is
    // removed already.
    VoidResult removeTree(const QByteArray &name, int maxDepth = 32) const;
    // Moves the entry `name` into `to` as `newName`, replacing what has that name there (rename(2)).
    VoidResult renameEntry(const QByteArray &name, const DirectoryHandle &to, const QByteArray &newName) const;
    // Makes the folder `name` (one that exists already is fine) and opens it, no link followed: fails with
    // `link` when `name` is a link.
    Result<DirectoryHandle> makeFolder(const QByteArray &name, Failure *failure = nullptr) const;
    // Makes the new file `name` and opens it for writing; `identity` receives the new file's. Fails when an
    // entry has that name already, a link included (never followed; `link` then).
    Result<NewFile> createFile(const QByteArray &name, Failure *failure = nullptr,
                               FileIdentity *identity = nullptr) const;
    // Closes `file`, which createFile made here as `name` (`made` its identity), once the writes into it
    // ended as `written`. When they or the close failed, the file goes while it is still the one made, never
    // another that took the name since: nothing is left of a write that failed part-way. Returns the first
    // failure, with the system's reason ("No space left on device").
    VoidResult closeNewFile(const QByteArray &name, const FileIdentity &made, NewFile &file,
                            const VoidResult &written) const;
    // Writes `bytes` as the file `name`, replacing what has that name (a link itself, never followed) only
    // once all of them are written into a new file beside it. A failure says the system's reason and leaves
    // nothing this call wrote.
    VoidResult replaceFile(const QByteArray &name, QByteArrayView bytes) const;
    // The names of the entries, without "." and "..", in the order the system lists them.
    Result<QList<QByteArray>> entryNames() const;
    // The names of the entries that are links, in the same order.
    Result<QList<QByteArray>> linkNames() const;

private:
    explicit DirectoryHandle(int descriptor)
        : m_descriptor(descriptor) {}

    Result<DirectoryHandle> openByWalk(const QByteArray &relativePath, Failure *failure) const;
    Result<QList<QByteArray>> namesOfEntries(bool linksOnly) const;

    int m_descriptor = -1;
};

} // namespace tarvel
