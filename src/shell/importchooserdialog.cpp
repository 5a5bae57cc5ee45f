#include "shell/importchooserdialog.h"

#include "library/importextensions.h"
#include "shell/filedialogfit.h"

#include <QAbstractItemView>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>

#include <algorithm>
#include <optional>

namespace tarvel {

namespace {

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

// What the button says. (Qt's labelText() answers with the button's text of the moment.)
QString importLabel() { return ImportChooserDialog::tr("Import"); }

} // namespace

ImportChooserDialog::ImportChooserDialog(QWidget *parent)
    : QFileDialog(parent, tr("Select files or folders to import")) {
    setOption(QFileDialog::DontUseNativeDialog);
    setFileMode(QFileDialog::ExistingFiles);
    setAcceptMode(QFileDialog::AcceptOpen);
    setLabelText(QFileDialog::Accept, importLabel());
    setNameFilter(importNameFilter());
    setSidebarUrls(places());
    fitFileDialog(*this);
}

void ImportChooserDialog::showEvent(QShowEvent *event) {
    QFileDialog::showEvent(event);
    if (!m_keepsImportLabel)
        keepImportLabel();
}

void ImportChooserDialog::keepImportLabel() {
    // Qt renames the button "Open" while a folder is picked or typed, as it would enter the folder; here
    // a folder is imported whole. Qt renames it in its own slots on the pick, the typed name and the
    // folder shown, connected before these (Qt's parts exist once the dialog shows), which then put the
    // name back.
    m_keepsImportLabel = true;
    const auto restore = [this] {
        if (auto *buttons = findChild<QDialogButtonBox *>(QStringLiteral("buttonBox")))
            if (QPushButton *accept = buttons->button(QDialogButtonBox::Open))
                accept->setText(importLabel());
    };
    if (auto *list = findChild<QAbstractItemView *>(QStringLiteral("listView")); list && list->selectionModel())
        connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, this, restore);
    if (auto *field = findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
        connect(field, &QLineEdit::textChanged, this, restore);
    connect(this, &QFileDialog::directoryEntered, this, restore);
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
