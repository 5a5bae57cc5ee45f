#include "library/capturefolders.h"

#include "platform/directoryhandle.h"
#include "platform/processidentity.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

namespace tarvel {

namespace {

// "TarvelCaptureInbox-<pid>.<start time>-XXXXXX": the process that made it, then a fresh part.
QString folderPrefixOf(const ProcessIdentity &process) {
    return CaptureFolders::namePrefix() + process.text() + QLatin1Char('-');
}

// The process a folder's name says made it; none for a name of another form (an earlier version's folder
// says nothing of its process, and could be one of an instance that runs).
std::optional<ProcessIdentity> makerOf(const QString &name) {
    if (!name.startsWith(CaptureFolders::namePrefix()))
        return std::nullopt;
    const QStringView rest = QStringView(name).mid(CaptureFolders::namePrefix().size());
    const qsizetype end = rest.indexOf(QLatin1Char('-'));
    if (end < 0)
        return std::nullopt;
    return ProcessIdentity::parse(rest.left(end));
}

// Removes each capture folder of the temporary folder, of this user and no link, whose maker `goes`.
void removeFoldersWhere(const std::function<bool(const ProcessIdentity &)> &goes) {
    const QString temporary = QDir::tempPath();
    const Result<DirectoryHandle> folder = DirectoryHandle::open(temporary);
    if (!folder)
        return;
    const Result<QList<QByteArray>> names = folder->entryNames();
    if (!names)
        return;
    for (const QByteArray &name : *names) {
        const std::optional<ProcessIdentity> maker = makerOf(QFile::decodeName(name));
        if (!maker || !goes(*maker))
            continue;
        // The temporary folder is shared: only the user's own folder, and never through a link.
        struct stat status {};
        const QByteArray path = QFile::encodeName(temporary) + '/' + name;
        if (::lstat(path.constData(), &status) != 0 || !S_ISDIR(status.st_mode) ||
            status.st_uid != ::getuid())
            continue;
        // One that cannot go now (a file a copy still writes in it) is tried again at the next launch.
        static_cast<void>(folder->removeTree(name));
    }
}

} // namespace

std::optional<QString> CaptureFolders::make() {
    QTemporaryDir made(QDir(QDir::tempPath())
                           .filePath(folderPrefixOf(ProcessIdentity::current()) + QStringLiteral("XXXXXX")));
    if (!made.isValid())
        return std::nullopt;
    made.setAutoRemove(false);
    return made.path();
}

void CaptureFolders::removeOwn() {
    const ProcessIdentity self = ProcessIdentity::current();
    removeFoldersWhere([&self](const ProcessIdentity &maker) { return maker == self; });
}

void CaptureFolders::removeLeftovers() {
    // A system that does not show this process as running (no /proc) would show no other either.
    if (!ProcessIdentity::current().isRunning())
        return;
    removeFoldersWhere([](const ProcessIdentity &maker) { return !maker.isRunning(); });
}

} // namespace tarvel
