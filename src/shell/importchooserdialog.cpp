#include "shell/importchooserdialog.h"

#include "library/importextensions.h"

#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QSplitter>
#include <QStandardPaths>
#include <QTreeView>

#include <algorithm>
#include <array>
#include <optional>

namespace tarvel {

namespace {

// Wide enough for the list's name, size, type and date columns side by side, none of them cut short.
constexpr QSize chooserSize(860, 520);
constexpr int placesWidth = 160;
// The size, type and date columns; the name takes the rest.
constexpr std::array detailColumnWidths{90, 110, 160};

QString importNameFilter() {
    QStringList patterns;
    for (const QString &extension : ImportExtensions::supported())
        patterns << QStringLiteral("*.") + extension;
    std::sort(patterns.begin(), patterns.end());
    return ImportChooserDialog::tr("Images, videos, GIFs, SVGs and PDFs (%1)").arg(patterns.join(QLatin1Char(' ')));
}

// The user's folder of that kind, when the desktop names one and it exists.
std::optional<QString> existingFolder(QStandardPaths::StandardLocation location) {
    const QString folder = QStandardPaths::writableLocation(location);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return std::nullopt;
    return folder;
}

// The places beside the list: the computer, home, and the folders where pictures to import usually lie
// (Qt's own list stops at the computer and home).
QList<QUrl> places() {
    const QString home = QDir::homePath();
    QList<QUrl> urls{QUrl(QStringLiteral("file:")), QUrl::fromLocalFile(home)};
    for (const QStandardPaths::StandardLocation location :
         {QStandardPaths::PicturesLocation, QStandardPaths::DesktopLocation, QStandardPaths::DownloadLocation}) {
        // A desktop without such folders names home instead.
        if (const std::optional<QString> folder = existingFolder(location); folder && *folder != home)
            urls.append(QUrl::fromLocalFile(*folder));
    }
    return urls;
}

// Qt lays the dialog out for a narrower window: the date is cut short beside empty room, and the places
// show only the first letters of their names. The parts are Qt's own, found by the names it gives them.
void fitToSize(QFileDialog &dialog) {
    if (auto *list = dialog.findChild<QTreeView *>(QStringLiteral("treeView"))) {
        QHeaderView *header = list->header();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
        for (int column = 1; column <= int(detailColumnWidths.size()) && column < header->count(); ++column)
            header->resizeSection(column, detailColumnWidths[column - 1]);
    }
    if (auto *splitter = dialog.findChild<QSplitter *>(QStringLiteral("splitter")))
        splitter->setSizes({placesWidth, chooserSize.width() - placesWidth});
}

} // namespace

ImportChooserDialog::ImportChooserDialog(QWidget *parent)
    : QFileDialog(parent, tr("Select files or folders to import")) {
    setOption(QFileDialog::DontUseNativeDialog);
    setFileMode(QFileDialog::ExistingFiles);
    setAcceptMode(QFileDialog::AcceptOpen);
    setLabelText(QFileDialog::Accept, tr("Import"));
    setNameFilter(importNameFilter());
    setSidebarUrls(places());
    resize(chooserSize);
    fitToSize(*this);
}

QString ImportChooserDialog::startFolder(const std::optional<QString> &lastImportFolder) {
    if (lastImportFolder && QFileInfo(*lastImportFolder).isDir())
        return *lastImportFolder;
    return existingFolder(QStandardPaths::PicturesLocation).value_or(QDir::homePath());
}

QList<QUrl> ImportChooserDialog::choose(QWidget *parent, SettingValue<std::optional<QString>> &lastImportFolder) {
    ImportChooserDialog dialog(parent);
    dialog.setDirectory(startFolder(lastImportFolder.get()));
    if (dialog.exec() != QDialog::Accepted)
        return {};
    // The folder the chosen items lie in, which a typed path may name rather than the folder shown.
    const QStringList chosen = dialog.selectedFiles();
    if (!chosen.isEmpty())
        lastImportFolder.set(QFileInfo(chosen.first()).absolutePath());
    return dialog.selectedUrls();
}

void ImportChooserDialog::accept() {
    // Qt's file dialog opens a chosen folder and drops a selection holding one; here every chosen item
    // that exists is the answer. Anything else (a typed name that names nothing) is left to Qt's handling.
    const QStringList chosen = selectedFiles();
    const bool allExist = !chosen.isEmpty() && std::all_of(chosen.cbegin(), chosen.cend(), [](const QString &path) {
        return QFileInfo::exists(path);
    });
    if (allExist)
        QDialog::accept();
    else
        QFileDialog::accept();
}

} // namespace tarvel
