#pragma once

#include <QFileDialog>

namespace tarvel {

// The chooser of File ▸ Import: files and folders together, confirmed with "Import". A chosen folder is
// imported with everything inside it, so confirming returns it rather than entering it, and a selection
// that mixes files and folders is kept whole; a double-click still enters a folder. Qt's own dialog, since
// the desktop's choosers take either files or folders, never both.
class ImportChooserDialog final : public QFileDialog {
public:
    explicit ImportChooserDialog(QWidget *parent = nullptr);

    // The files and folders the user chose; empty when the chooser was cancelled.
    static QList<QUrl> choose(QWidget *parent);

protected:
    void accept() override;
};

} // namespace tarvel
