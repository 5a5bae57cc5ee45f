#include "library/liveassetfiles.h"

#include "library/libraryassetpath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace tarvel {

namespace {

// Whether the stored path is one that cleaning leaves as it is: relative, with no empty, "." or ".." part.
// Such paths (all that imports and renames store) are grouped by their own text, without a copy.
bool isClean(QStringView path) {
    if (path.isEmpty() || path.contains(QChar(QChar::Null)))
        return false;
    for (const QStringView part : path.tokenize(u'/')) {
        if (part.isEmpty() || part == u"." || part == u"..")
            return false;
    }
    return true;
}

QStringView folderPart(QStringView path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? path.first(0) : path.first(slash);
}

QStringView namePart(QStringView path) {
    return path.sliced(path.lastIndexOf(u'/') + 1);
}

QString foldedName(const QByteArray &name) {
    return QFile::decodeName(name).toCaseFolded();
}

} // namespace

LiveAssetFiles::LiveAssetFiles(QString assetsFolder, QStringList filePaths)
    : m_assetsFolder(QDir::cleanPath(assetsFolder))
    , m_filePaths(std::move(filePaths)) {
}

bool LiveAssetFiles::holds(const FileIdentity &folder, const QByteArray &name,
                           const DirectoryHandle::EntryStatus &entry) {
    if (!m_grouped)
        group();
    const QString folded = foldedName(name);
    // A file with one name is that name wherever a row reaches it; one with more is held by a name only
    // when a row reads that same name.
    const auto isThisName = [&](const HeldName &held) {
        return held.file == entry.identity &&
               (entry.linkCount == 1 || (held.folder == folder && held.foldedName == folded));
    };
    const QList<HeldName> &own = namesIn(folder);
    const QList<HeldName> targets = m_linkTargets.value(entry.identity);
    return std::any_of(own.cbegin(), own.cend(), isThisName) ||
           std::any_of(targets.cbegin(), targets.cend(), isThisName);
}

QStringView LiveAssetFiles::rowPath(qsizetype row) const {
    const auto cleaned = m_cleanedPaths.constFind(row);
    return cleaned != m_cleanedPaths.cend() ? QStringView(*cleaned) : QStringView(m_filePaths[row]);
}

void LiveAssetFiles::group() {
    m_grouped = true;
    const qsizetype prefix = m_assetsFolder.size() + 1;
    for (qsizetype row = 0; row < m_filePaths.size(); ++row) {
        const QString &stored = m_filePaths[row];
        if (!isClean(stored)) {
            // As the program reads it; one it refuses (absolute, leaving the folder) leads nowhere.
            const std::optional<QString> file = assetFileInFolder(m_assetsFolder, stored);
            if (!file)
                continue;
            m_cleanedPaths.insert(row, file->sliced(prefix));
        }
        m_rowsByFolderText[folderPart(rowPath(row))].append(row);
    }
    for (auto rows = m_rowsByFolderText.cbegin(); rows != m_rowsByFolderText.cend(); ++rows) {
        const QString path = rows.key().isEmpty() ? m_assetsFolder
                                                  : m_assetsFolder + QLatin1Char('/') + rows.key().toString();
        // Followed wherever links lead, as the program reads the rows' files.
        const Result<DirectoryHandle> folder = DirectoryHandle::open(path);
        if (!folder)
            continue;
        m_folderTextsByFolder[folder->identity()].append({rows.key(), path});
        addLinkTargets(*folder, rows.value());
    }
}

void LiveAssetFiles::addLinkTargets(const DirectoryHandle &folder, const QList<qsizetype> &rows) {
    const Result<QList<QByteArray>> links = folder.linkNames();
    if (!links || links->isEmpty())
        return;
    QSet<QString> foldedLinks;
    for (const QByteArray &link : *links)
        foldedLinks.insert(foldedName(link));
    for (const qsizetype row : rows) {
        const QStringView name = namePart(rowPath(row));
        if (!foldedLinks.contains(name.toString().toCaseFolded()))
            continue;
        // Where reading the row's file ends: every link on the way followed, as the system opens it.
        const std::optional<QString> file = assetFileInFolder(m_assetsFolder, rowPath(row).toString());
        const QString target = file ? QFileInfo(*file).canonicalFilePath() : QString();
        if (target.isEmpty())
            continue;
        const Result<std::optional<DirectoryHandle::EntryStatus>> status = DirectoryHandle::pathStatus(target);
        const Result<DirectoryHandle> targetFolder = DirectoryHandle::open(QFileInfo(target).path());
        if (!status || !*status || !targetFolder)
            continue;
        m_linkTargets[(*status)->identity].append(
            {(*status)->identity, targetFolder->identity(), QFileInfo(target).fileName().toCaseFolded()});
    }
}

const QList<LiveAssetFiles::HeldName> &LiveAssetFiles::namesIn(const FileIdentity &folder) {
    const auto known = m_namesByFolder.constFind(folder);
    if (known != m_namesByFolder.cend())
        return *known;
    QList<HeldName> &names = m_namesByFolder[folder];
    for (const FolderText &text : m_folderTextsByFolder.value(folder)) {
        const Result<DirectoryHandle> opened = DirectoryHandle::open(text.path);
        if (!opened)
            continue;
        for (const qsizetype row : m_rowsByFolderText.value(text.text)) {
            const std::optional<QByteArray> name = DirectoryHandle::componentName(namePart(rowPath(row)).toString());
            if (!name)
                continue;
            const Result<std::optional<DirectoryHandle::EntryStatus>> status = opened->entryStatus(*name);
            if (status && *status)
                names.append({(*status)->identity, folder, foldedName(*name)});
        }
    }
    return names;
}

} // namespace tarvel
