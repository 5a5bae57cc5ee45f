/*
 * Works on folders through open descriptors, so names are looked up in the folder that was opened
 * even if its path has been renamed or replaced since. Single names are checked to be one
 * component, while longer paths go through openBeneath, which asks the kernel and falls back to
 * openByWalk. System errors become a message and, where the caller passes a pointer, a Failure
 * kind. Writing needs an order that replaceFile follows: createFile makes a file beside the
 * target, closeNewFile settles it, renameEntry puts it in place, and the identity taken at
 * creation decides whether clean-up may remove it.
 */
#include "platform/directoryhandle.h"

#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tarvel {

namespace {

constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
// The walk keeps a descriptor for each folder it has entered, to go back on "..".
constexpr qsizetype maxWalkDepth = 64;
// openat2 answers EAGAIN when a rename elsewhere raced with a resolution it must keep beneath the folder.
constexpr int openat2Attempts = 16;

// Writes the kind only here, on failure: after a success the caller's variable still holds what it
// held before.
template <typename T> Result<T> failed(DirectoryHandle::Failure kind, DirectoryHandle::Failure *failure,
                                       const QString &message) {
    if (failure)
        *failure = kind;
    return Result<T>::failure(message);
}

// EXDEV is how openat2 reports a path that would leave the folder, and ELOOP how it and O_NOFOLLOW
// report a link.
DirectoryHandle::Failure failureOf(int error) {
    switch (error) {
    case ENOENT:
        return DirectoryHandle::Failure::absent;
    case EXDEV:
        return DirectoryHandle::Failure::outside;
    case ELOOP:
        return DirectoryHandle::Failure::link;
    case ENOTDIR:
        return DirectoryHandle::Failure::notFolder;
    case ENAMETOOLONG:
    case EILSEQ:
        return DirectoryHandle::Failure::badName;
    default:
        return DirectoryHandle::Failure::other;
    }
}

// The path as a message names it: a long one with its middle left out, so that a sentence that quotes it
// stays short (a stored path of 4,300 characters made one sentence of as many).
QString shortPath(const QByteArray &path) {
    constexpr qsizetype kept = 32;
    const QString text = QFile::decodeName(path);
    // Shortens only when that saves something: 65 characters stay whole, while 66 or more become
    // 32, an ellipsis and 32, again 65.
    if (text.size() <= 2 * kept + 1)
        return text;
    return text.first(kept) + QChar(0x2026) + text.last(kept);
}

QString describe(const QByteArray &path, int error) {
    return shortPath(path) + QStringLiteral(": ") + qt_error_string(error);
}

// Device and inode number together tell a file apart, since inode numbers repeat across file
// systems. Sockets, pipes and devices keep the default kind, other.
DirectoryHandle::EntryStatus statusOf(const struct stat &status) {
    DirectoryHandle::EntryStatus entry;
    entry.identity = {quint64(status.st_dev), quint64(status.st_ino)};
    entry.linkCount = quint64(status.st_nlink);
    if (S_ISREG(status.st_mode))
        entry.kind = DirectoryHandle::EntryStatus::Kind::file;
    else if (S_ISDIR(status.st_mode))
        entry.kind = DirectoryHandle::EntryStatus::Kind::folder;
    else if (S_ISLNK(status.st_mode))
        entry.kind = DirectoryHandle::EntryStatus::Kind::link;
    return entry;
}

// Has three outcomes: a status, an empty optional when nothing is there, or a failure. With
// followLink, a link whose target is missing also counts as nothing there. `failure` is left alone
// in the first two.
Result<std::optional<DirectoryHandle::EntryStatus>> statusAt(int folder, const QByteArray &name,
                                                             bool followLink = false,
                                                             DirectoryHandle::Failure *failure = nullptr) {
    struct stat status {};
    if (::fstatat(folder, name.constData(), &status, followLink ? 0 : AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT)
            return std::optional<DirectoryHandle::EntryStatus>();
        return failed<std::optional<DirectoryHandle::EntryStatus>>(failureOf(errno), failure,
                                                                   describe(name, errno));
    }
    return std::optional(statusOf(status));
}

// What the failure `error` of an open of the entry `name` in `folder` was: O_DIRECTORY may answer ENOTDIR,
// and O_EXCL EEXIST, before O_NOFOLLOW answers ELOOP; a link there is a link all the same.
DirectoryHandle::Failure entryFailure(int folder, const QByteArray &name, int error) {
    // Looks at the entry again, since these two errors leave open whether it is a link. If the
    // look-up finds no link, the first error decides: ENOTDIR gives notFolder, EEXIST gives other.
    if (error == ENOTDIR || error == EEXIST) {
        const Result<std::optional<DirectoryHandle::EntryStatus>> status = statusAt(folder, name);
        if (status && *status && (*status)->kind == DirectoryHandle::EntryStatus::Kind::link)
            return DirectoryHandle::Failure::link;
    }
    return failureOf(error);
}

// A slash would let the name reach into another folder, and a NUL would cut it short in the system
// call. "a/b" is refused; "..a" is an ordinary name and passes.
bool isOneComponent(const QByteArray &name) {
    return !name.isEmpty() && name != "." && name != ".." && !name.contains('/') && !name.contains('\0');
}

} // namespace

DirectoryHandle::~DirectoryHandle() {
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

// The source is left with -1, so its destructor does not close the descriptor that now belongs
// here.
DirectoryHandle::DirectoryHandle(DirectoryHandle &&other) noexcept
    : m_descriptor(std::exchange(other.m_descriptor, -1)) {
}

DirectoryHandle &DirectoryHandle::operator=(DirectoryHandle &&other) noexcept {
    // Without this test, moving a handle onto itself would close its descriptor and then keep the
    // closed number.
    if (this != &other) {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
        m_descriptor = std::exchange(other.m_descriptor, -1);
    }
    return *this;
}

Result<DirectoryHandle> DirectoryHandle::open(const QString &path) {
    const QByteArray native = QFile::encodeName(path);
    // The system call reads only up to the first NUL, so a path holding one would open a
    // different, shorter path.
    if (native.isEmpty() || native.contains('\0'))
        return Result<DirectoryHandle>::failure(QStringLiteral("Not a folder: ") + path);
    const int descriptor = ::open(native.constData(), folderFlags);
    if (descriptor < 0)
        return Result<DirectoryHandle>::failure(describe(native, errno));
    return DirectoryHandle(descriptor);
}

Result<std::optional<DirectoryHandle::EntryStatus>> DirectoryHandle::pathStatus(const QString &path) {
    const QByteArray native = QFile::encodeName(path);
    // A path that cannot exist is reported as nothing there, not as a failure.
    if (native.isEmpty() || native.contains('\0'))
        return std::optional<EntryStatus>();
    return statusAt(AT_FDCWD, native);
}

std::optional<QByteArray> DirectoryHandle::componentName(const QString &name) {
    QByteArray native = QFile::encodeName(name);
    // Checks the encoded bytes, because those are what the system calls will see.
    if (!isOneComponent(native))
        return std::nullopt;
    return native;
}

FileIdentity DirectoryHandle::identity() const {
    struct stat status {};
    // Without a folder, or when fstat fails, the result is a default-built identity; no error is
    // reported.
    if (m_descriptor < 0 || ::fstat(m_descriptor, &status) != 0)
        return {};
    return {quint64(status.st_dev), quint64(status.st_ino)};
}

Result<DirectoryHandle> DirectoryHandle::openBeneath(const QByteArray &relativePath, Resolution resolution,
                                                     Failure *failure) const {
    // Refused before either resolution starts: the walk skips empty parts, so it would otherwise
    // take "/a" for "a" beneath the folder.
    if (relativePath.startsWith('/') || relativePath.contains('\0'))
        return failed<DirectoryHandle>(Failure::outside, failure,
                                       QStringLiteral("Not a path inside the folder: ") +
                                           shortPath(relativePath));
    if (resolution == Resolution::walk)
        return openByWalk(relativePath, failure);

    // openat2 answers ENOENT for an empty path, so the folder itself has to be asked for as ".".
    const QByteArray path = relativePath.isEmpty() ? QByteArrayLiteral(".") : relativePath;
    // Must start zeroed: openat2 rejects a call whose mode is set without a creating flag.
    open_how how{};
    how.flags = folderFlags;
    // A ".." is allowed while it stays beneath the folder: "a/../b" can open b, whereas "../a"
    // answers EXDEV, which failureOf turns into outside.
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    for (int attempt = 1;; ++attempt) {
        const long descriptor = ::syscall(SYS_openat2, m_descriptor, path.constData(), &how, sizeof how);
        if (descriptor >= 0)
            return DirectoryHandle(int(descriptor));
        const int error = errno;
        // A kernel without openat2 answers ENOSYS; a sandbox that does not know it, EPERM (the walk refuses
        // the same paths).
        if (error == ENOSYS || error == EPERM)
            return openByWalk(relativePath, failure);
        // The first call counts as attempt 1, so at most 16 calls are made; if the last still
        // answers EAGAIN or EINTR, the failure is other.
        if ((error == EAGAIN || error == EINTR) && attempt < openat2Attempts)
            continue;
        return failed<DirectoryHandle>(failureOf(error), failure, describe(path, error));
    }
}

// Keeps a stack of the folders entered and opens each part from the top one. For "a/b/../c" it
// opens a, then b, drops b on "..", opens c from a and returns c. Going back needs no system call,
// so it returns to the very folder it came through, even if b was moved meanwhile.
Result<DirectoryHandle> DirectoryHandle::openByWalk(const QByteArray &relativePath, Failure *failure) const {
    std::vector<DirectoryHandle> way; // the folders entered below this one, deepest last
    for (const QByteArray &part : relativePath.split('/')) {
        // Doubled and trailing slashes leave empty parts, so "a//b/" walks like "a/b".
        if (part.isEmpty() || part == ".")
            continue;
        if (part == "..") {
            if (way.empty())
                return failed<DirectoryHandle>(Failure::outside, failure,
                                               QStringLiteral("The path leaves the folder: ") +
                                                   shortPath(relativePath));
            way.pop_back();
            continue;
        }
        // Limits the folders held open at once, not the parts of the path: "a/../a/.." never holds
        // more than one.
        if (qsizetype(way.size()) >= maxWalkDepth)
            return failed<DirectoryHandle>(Failure::other, failure,
                                           QStringLiteral("Too deep: ") + shortPath(relativePath));
        const int from = way.empty() ? m_descriptor : way.back().m_descriptor;
        // O_NOFOLLOW guards only the last component of a path, which is why each part is opened by
        // a call of its own.
        const int descriptor = ::openat(from, part.constData(), folderFlags | O_NOFOLLOW);
        if (descriptor < 0) {
            // Kept aside because entryFailure may make another system call, which can change errno
            // before the message is built.
            const int error = errno;
            return failed<DirectoryHandle>(entryFailure(from, part, error), failure,
                                           describe(relativePath, error));
        }
        way.push_back(DirectoryHandle(descriptor));
    }
    // Moves the deepest folder out; the others are closed as the vector goes.
    if (!way.empty())
        return std::move(way.back());
    // Reached when the path names this folder itself, as "" or "a/.." does. The caller gets a new
    // descriptor to own, apart from this handle's.
    const int descriptor = ::openat(m_descriptor, ".", folderFlags);
    if (descriptor < 0)
        return failed<DirectoryHandle>(failureOf(errno), failure, describe(relativePath, errno));
    return DirectoryHandle(descriptor);
}

Result<std::optional<DirectoryHandle::EntryStatus>>
DirectoryHandle::entryStatus(const QByteArray &name, bool followLink, Failure *failure) const {
    if (!isOneComponent(name))
        return failed<std::optional<EntryStatus>>(Failure::outside, failure,
                                                  QStringLiteral("Not one name: ") + shortPath(name));
    return statusAt(m_descriptor, name, followLink, failure);
}

VoidResult DirectoryHandle::removeEntry(const QByteArray &name, Failure *failure) const {
    if (!isOneComponent(name))
        return failed<Ok>(Failure::outside, failure, QStringLiteral("Not one name: ") + shortPath(name));
    // Without AT_REMOVEDIR this refuses a folder, which the caller sees as Failure::other.
    if (::unlinkat(m_descriptor, name.constData(), 0) != 0)
        return failed<Ok>(failureOf(errno), failure, describe(name, errno));
    return success();
}

VoidResult DirectoryHandle::removeFile(const QByteArray &name, const FileIdentity &file,
                                       Failure *failure) const {
    // Takes the status of the entry itself, so a symbolic link to `file` does not match, while
    // another hard link to it does.
    const Result<std::optional<EntryStatus>> status = entryStatus(name, false, failure);
    if (!status)
        return VoidResult::failure(status.error());
    if (!*status || (*status)->identity != file)
        return failed<Ok>(Failure::absent, failure, describe(name, ENOENT));
    return removeEntry(name, failure);
}

// Works depth first: empties a folder through its own descriptor, calling itself for each entry,
// then removes the folder from this one.
VoidResult DirectoryHandle::removeTree(const QByteArray &name, int maxDepth) const {
    const Result<std::optional<EntryStatus>> status = entryStatus(name);
    if (!status)
        return VoidResult::failure(status.error());
    if (!*status)
        return success();
    if ((*status)->kind != EntryStatus::Kind::folder) {
        Failure failure = Failure::other;
        const VoidResult removed = removeEntry(name, &failure);
        // An entry that went between the status and the removal is as good as removed.
        return removed || failure == Failure::absent ? success() : removed;
    }
    // Counts folders only. With maxDepth 1 the folder's files go, but a folder inside it, even an
    // empty one, is reached with 0 and fails.
    if (maxDepth <= 0)
        return VoidResult::failure(QStringLiteral("Too deep to remove: ") + shortPath(name));
    // If a link has replaced the folder since its status was taken, the open fails, so the link's
    // target is not emptied.
    const int descriptor = ::openat(m_descriptor, name.constData(), folderFlags | O_NOFOLLOW);
    if (descriptor < 0)
        return VoidResult::failure(describe(name, errno));
    const DirectoryHandle folder(descriptor);
    // The whole list is read before anything is removed, so removals cannot disturb the listing.
    const Result<QList<QByteArray>> names = folder.entryNames();
    if (!names)
        return VoidResult::failure(names.error());
    VoidResult emptied = success();
    for (const QByteArray &entry : *names) {
        // A failure does not stop the loop: the remaining entries are still removed, and the first
        // failure is the one returned.
        if (const VoidResult removed = folder.removeTree(entry, maxDepth - 1); !removed && emptied)
            emptied = removed;
    }
    // Removing a folder that still has entries would fail too, but with a message that hides the
    // real cause.
    if (!emptied)
        return emptied;
    if (::unlinkat(m_descriptor, name.constData(), AT_REMOVEDIR) != 0 && errno != ENOENT)
        return VoidResult::failure(describe(name, errno));
    return success();
}

VoidResult DirectoryHandle::renameEntry(const QByteArray &name, const DirectoryHandle &to,
                                        const QByteArray &newName) const {
    if (!isOneComponent(name) || !isOneComponent(newName))
        return VoidResult::failure(QStringLiteral("Not one name: ") + shortPath(name) + QStringLiteral(", ") +
                                   shortPath(newName));
    // The two folders must be on the same file system; across two, renameat fails with EXDEV and
    // nothing is moved.
    if (::renameat(m_descriptor, name.constData(), to.m_descriptor, newName.constData()) != 0)
        return VoidResult::failure(describe(name, errno));
    return success();
}

Result<DirectoryHandle> DirectoryHandle::makeFolder(const QByteArray &name, Failure *failure) const {
    if (!isOneComponent(name))
        return failed<DirectoryHandle>(Failure::outside, failure,
                                       QStringLiteral("Not one name: ") + shortPath(name));
    // EEXIST says only that the name is taken, perhaps by a file or a link; the open below decides
    // whether it is a folder.
    if (::mkdirat(m_descriptor, name.constData(), 0777) != 0 && errno != EEXIST)
        return failed<DirectoryHandle>(failureOf(errno), failure, describe(name, errno));
    const int descriptor = ::openat(m_descriptor, name.constData(), folderFlags | O_NOFOLLOW);
    if (descriptor < 0)
        return failed<DirectoryHandle>(entryFailure(m_descriptor, name, errno), failure,
                                       describe(name, errno));
    return DirectoryHandle(descriptor);
}

Result<NewFile> DirectoryHandle::createFile(const QByteArray &name, Failure *failure,
                                            FileIdentity *identity) const {
    if (!isOneComponent(name))
        return failed<NewFile>(Failure::outside, failure, QStringLiteral("Not one name: ") + shortPath(name));
    // O_EXCL makes the check and the creation one step, so of two callers creating the same name
    // only one succeeds. The umask narrows the 0666.
    const int descriptor =
        ::openat(m_descriptor, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (descriptor < 0)
        return failed<NewFile>(entryFailure(m_descriptor, name, errno), failure, describe(name, errno));
    // Read from the descriptor, not by name, so it describes the file just made even if the name
    // has changed hands.
    if (identity) {
        struct stat status {};
        if (::fstat(descriptor, &status) != 0) {
            const int error = errno;
            ::close(descriptor); // the empty file stays: nothing known of it says it is this call's
            return failed<NewFile>(failureOf(error), failure, describe(name, error));
        }
        *identity = statusOf(status).identity;
    }
    return NewFile(descriptor);
}

VoidResult DirectoryHandle::closeNewFile(const QByteArray &name, const FileIdentity &made, NewFile &file,
                                         const VoidResult &written) const {
    // Closes even after a failed write, and before the outcome is judged, because a close can
    // itself report that data was not stored.
    const VoidResult closed = file.close();
    if (written && closed)
        return success();
    (void)removeFile(name, made);
    // When both failed, the write's reason is returned, as it came first.
    return written ? closed : written;
}

VoidResult DirectoryHandle::replaceFile(const QByteArray &name, QByteArrayView bytes) const {
    if (!isOneComponent(name))
        return VoidResult::failure(QStringLiteral("Not one name: ") + shortPath(name));
    // A hidden name of its own, so that two writers of one file never share it.
    const QByteArray partName =
        '.' + name + '.' + QByteArray::number(QRandomGenerator::global()->generate(), 36);
    FileIdentity made;
    // Creation refuses a name that exists, so should the random part ever repeat, the call fails
    // and the other writer's file is untouched.
    Result<NewFile> created = createFile(partName, nullptr, &made);
    if (!created)
        return VoidResult::failure(created.error());
    const VoidResult written = created->write(bytes);
    // The result covers the write as well as the close, so an incomplete file never reaches the
    // rename.
    if (const VoidResult closed = closeNewFile(partName, made, *created, written); !closed)
        return closed;
    // Both names are in this folder, so the rename swaps the file in one step: a reader finds the
    // old content or the new, not a part of it.
    const VoidResult renamed = renameEntry(partName, *this, name);
    if (!renamed)
        (void)removeFile(partName, made);
    return renamed;
}

Result<QList<QByteArray>> DirectoryHandle::entryNames() const {
    return namesOfEntries(false);
}

Result<QList<QByteArray>> DirectoryHandle::linkNames() const {
    return namesOfEntries(true);
}

Result<QList<QByteArray>> DirectoryHandle::namesOfEntries(bool linksOnly) const {
    // A descriptor of its own: reading the folder moves the position of the descriptor it reads.
    const int descriptor = ::openat(m_descriptor, ".", folderFlags);
    if (descriptor < 0)
        return Result<QList<QByteArray>>::failure(qt_error_string(errno));
    // On success the stream owns the descriptor and closedir closes it; on failure it is still
    // this method's to close.
    DIR *const folder = ::fdopendir(descriptor);
    if (!folder) {
        const int error = errno;
        ::close(descriptor);
        return Result<QList<QByteArray>>::failure(qt_error_string(error));
    }
    QList<QByteArray> names;
    // readdir returns null both at the end and on an error, and only errno tells them apart, so it
    // must be zero before each call.
    errno = 0;
    while (const dirent *entry = ::readdir(folder)) {
        const QByteArray name(entry->d_name);
        // Some file systems do not say what an entry is while listing it: its status does.
        const auto isLink = [&] {
            if (entry->d_type != DT_UNKNOWN)
                return entry->d_type == DT_LNK;
            // An entry whose status cannot be read, or that has gone meanwhile, is not counted as
            // a link.
            const Result<std::optional<EntryStatus>> status = statusAt(descriptor, name);
            return status && *status && (*status)->kind == EntryStatus::Kind::link;
        };
        if (name != "." && name != ".." && (!linksOnly || isLink()))
            names.append(name);
        // Cleared again because the status look-up in isLink may have left an error behind.
        errno = 0;
    }
    const int error = errno;
    ::closedir(folder);
    // An error part-way discards the names gathered so far, so a caller never takes a partial list
    // for the whole folder.
    if (error != 0)
        return Result<QList<QByteArray>>::failure(qt_error_string(error));
    return names;
}

} // namespace tarvel
