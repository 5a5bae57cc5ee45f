#pragma once

#include "settings/settingvalue.h"

#include <QFileDialog>

#include <optional>

namespace tarvel {

// The chooser of File ▸ Import: files and folders together, confirmed with "Import". A chosen folder is
// imported with everything inside it, so confirming returns it rather than entering it, and a selection
// that mixes files and folders is kept whole; a double-click still enters a folder. Qt's own dialog, since
// the desktop's choosers take either files or folders, never both.
class ImportChooserDialog final : public QFileDialog {
public:
    explicit ImportChooserDialog(QWidget *parent = nullptr);

    // The folder the chooser opens in: the one last imported from while it still exists, else the user's
    // pictures folder, else the home folder. Never the working folder, which for a program started from a
    // launcher is wherever the launcher stood.
    static QString startFolder(const std::optional<QString> &lastImportFolder);

    // The files and folders the user chose; empty when the chooser was cancelled. The chooser opens in
    // the start folder, and the folder the chosen items lie in is remembered in `lastImportFolder`.
    static QList<QUrl> choose(QWidget *parent, SettingValue<std::optional<QString>> &lastImportFolder);

protected:
    void accept() override;
    void showEvent(QShowEvent *event) override;

private:
    void keepImportLabel();

    bool m_keepsImportLabel = false;
};

} // namespace tarvel
