#include "library/liveassetfiles.h"

#include "library/libraryassetpath.h"

#include <QDir>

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

} // namespace

LiveAssetFiles::LiveAssetFiles(QString assetsFolder, QStringList filePaths)
    : m_assetsFolder(QDir::cleanPath(assetsFolder))
    , m_filePaths(std::move(filePaths)) {
}

bool LiveAssetFiles::holds(const FileIdentity &folder, const FileIdentity &file) {
    if (!m_grouped)
        group();
    return filesIn(folder).contains(file);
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
        if (folder)
            m_folderTextsByFolder[folder->identity()].append({rows.key(), path});
    }
}

const QSet<FileIdentity> &LiveAssetFiles::filesIn(const FileIdentity &folder) {
    const auto known = m_filesByFolder.constFind(folder);
    if (known != m_filesByFolder.cend())
        return *known;
    QSet<FileIdentity> &files = m_filesByFolder[folder];
    for (const FolderText &text : m_folderTextsByFolder.value(folder)) {
        const Result<DirectoryHandle> opened = DirectoryHandle::open(text.path);
        if (!opened)
            continue;
        for (const qsizetype row : m_rowsByFolderText.value(text.text)) {
            const std::optional<QByteArray> name = DirectoryHandle::componentName(namePart(rowPath(row)).toString());
            if (!name)
                continue;
            for (const bool followLink : {false, true}) {
                const Result<std::optional<DirectoryHandle::EntryStatus>> status =
                    opened->entryStatus(*name, followLink);
                if (!status || !*status)
                    break;
                files.insert((*status)->identity);
                if ((*status)->kind != DirectoryHandle::EntryStatus::Kind::link)
                    break;
            }
        }
    }
    return files;
}

} // namespace tarvel
