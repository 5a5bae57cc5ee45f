#include "library/capturelocalfile.h"

#include "library/importextensions.h"
#include "platform/apppaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QScopeGuard>

#include <algorithm>
#include <array>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvel {

namespace {

// The application's own folders: its settings, the bridge's token, the inbox and the models live there,
// and none of it is a capture's media.
QStringList applicationFolders() {
    QStringList folders;
    for (const QString &folder : {AppPaths::applicationSupport(), AppPaths::formerApplicationSupport(),
                                  QFileInfo(AppPaths::userDefaultsFile()).path()}) {
        if (folder.isEmpty())
            continue;
        const QString canonical = QFileInfo(folder).canonicalFilePath();
        folders.append(canonical.isEmpty() ? QDir::cleanPath(folder) : canonical);
    }
    return folders;
}

bool isInsideAny(const QString &path, const QStringList &folders) {
    return std::any_of(folders.cbegin(), folders.cend(),
                       [&](const QString &folder) { return path.startsWith(folder + QLatin1Char('/')); });
}

// The path the kernel resolved for an open descriptor: a folder on the way swapped for a link after the
// path was checked shows here.
QString openedPath(int descriptor) {
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(descriptor);
    std::array<char, 4096> target{};
    const ssize_t length = ::readlink(link.constData(), target.data(), target.size());
    if (length <= 0 || size_t(length) >= target.size())
        return {};
    return QFile::decodeName(QByteArray(target.data(), length));
}

// Reads to the end rather than trusting the recorded size: files under /proc report 0 bytes and hold more.
// The number of bytes copied, or none beyond `maxBytes` or on a read or write error.
std::optional<qint64> copyBytes(int descriptor, QFile &destination, qint64 maxBytes) {
    std::array<char, 1 << 16> buffer{};
    qint64 copied = 0;
    while (true) {
        const ssize_t read = ::read(descriptor, buffer.data(), buffer.size());
        if (read < 0 && errno == EINTR)
            continue;
        if (read < 0)
            return std::nullopt;
        if (read == 0)
            return copied;
        copied += read;
        if (copied > maxBytes || destination.write(buffer.data(), read) != read)
            return std::nullopt;
    }
}

bool isImportable(const QMimeType &type) {
    const QStringList suffixes = type.suffixes();
    return std::any_of(suffixes.cbegin(), suffixes.cend(),
                       [](const QString &suffix) { return ImportExtensions::supported().contains(suffix); });
}

} // namespace

std::optional<QString> CaptureLocalFile::copyMedia(const QString &path, const QString &destination,
                                                   qint64 maxBytes) {
    // With every component resolved, a link anywhere on the way (or "..", "//") makes the two differ.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (canonical.isEmpty() || canonical != path || isInsideAny(canonical, applicationFolders()))
        return std::nullopt;

    // O_NOFOLLOW refuses a link put in the file's place since the check; O_NONBLOCK keeps a FIFO from
    // holding the open until some writer comes.
    const int descriptor =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return std::nullopt;
    const auto closeDescriptor = qScopeGuard([descriptor] { ::close(descriptor); });
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) || openedPath(descriptor) != canonical)
        return std::nullopt;

    QFile copy(destination);
    auto removeCopy = qScopeGuard([&copy] { copy.remove(); });
    if (!copy.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return std::nullopt;
    const std::optional<qint64> copied = copyBytes(descriptor, copy, maxBytes);
    if (!copied || *copied == 0 || !copy.flush())
        return std::nullopt;
    copy.close();
    const QMimeType type = QMimeDatabase().mimeTypeForFile(destination, QMimeDatabase::MatchContent);
    if (!isImportable(type))
        return std::nullopt;
    removeCopy.dismiss();
    return type.name();
}

} // namespace tarvel
