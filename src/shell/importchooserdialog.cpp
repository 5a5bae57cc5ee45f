#include "shell/importchooserdialog.h"

#include "library/importextensions.h"

#include <QFileInfo>

#include <algorithm>

namespace tarvel {

namespace {

QString importNameFilter() {
    QStringList patterns;
    for (const QString &extension : ImportExtensions::supported())
        patterns << QStringLiteral("*.") + extension;
    std::sort(patterns.begin(), patterns.end());
    return ImportChooserDialog::tr("Images, videos, GIFs, SVGs and PDFs (%1)").arg(patterns.join(QLatin1Char(' ')));
}

} // namespace

ImportChooserDialog::ImportChooserDialog(QWidget *parent)
    : QFileDialog(parent, tr("Select files or folders to import")) {
    setOption(QFileDialog::DontUseNativeDialog);
    setFileMode(QFileDialog::ExistingFiles);
    setAcceptMode(QFileDialog::AcceptOpen);
    setLabelText(QFileDialog::Accept, tr("Import"));
    setNameFilter(importNameFilter());
}

QList<QUrl> ImportChooserDialog::choose(QWidget *parent) {
    ImportChooserDialog dialog(parent);
    return dialog.exec() == QDialog::Accepted ? dialog.selectedUrls() : QList<QUrl>{};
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
