#pragma once

#include "model/library.h"

#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

namespace tarvel {

class LibraryStore;
class TokenLabel;

// The screen the content area shows while no library is open: a welcome and one button that asks for
// a folder, which becomes the library (an existing one is opened as it is, any other folder gets the
// library's folders). A folder that cannot be used is explained below the button.
class LibrarySetupView final : public QWidget {
    Q_OBJECT

public:
    // Asks the user for a folder; none when they cancel.
    using FolderChooser = std::function<std::optional<QUrl>(QWidget *parent)>;

    LibrarySetupView(LibraryStore &store, FolderChooser chooseFolder,
                     std::function<void(const Library &)> onLibraryReady, QWidget *parent = nullptr);

    // The desktop's folder dialog.
    static std::optional<QUrl> chooseFolderWithDialog(QWidget *parent);

    // What the button does: asks for a folder and hands its library on.
    void chooseLibraryFolder();
    QString errorText() const;

private:
    LibraryStore &m_store;
    FolderChooser m_chooseFolder;
    std::function<void(const Library &)> m_onLibraryReady;
    TokenLabel *m_error = nullptr;
};

} // namespace tarvel
