#pragma once

#include "model/library.h"

#include <QWidget>

#include <functional>

namespace tarvel {

class LibraryNameColorSection;
class LibraryStore;
class SheetErrorLine;
class TarvelButton;
class TarvelIconButton;

// The screen that renames a library and changes its colour in the registry; its folder keeps its place
// and name on disk. "Save" (or Return in the name field) stores the trimmed name and the chosen colour
// and closes; when the registry cannot write its files nothing changes, the failure is shown in red and
// the screen stays open. Esc, Cancel and the close button close without a change.
//
// A main-thread widget, as wide as its card (480), as high as its content.
class EditLibrarySheetWrapper final : public QWidget {
    Q_OBJECT

public:
    EditLibrarySheetWrapper(LibraryStore &store, Library library, std::function<void()> onDismiss,
                            QWidget *parent = nullptr);

    void save();
    void dismiss();

    const Library &library() const { return m_library; }
    QString errorMessage() const;
    LibraryNameColorSection *nameSection() const { return m_section; }
    TarvelButton *saveButton() const { return m_saveButton; }
    TarvelButton *cancelButton() const { return m_cancelButton; }
    TarvelIconButton *closeButton() const { return m_closeButton; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QWidget *buildTopSection();
    void updateSaveButton();

    LibraryStore &m_store;
    const Library m_library;
    std::function<void()> m_onDismiss;
    LibraryNameColorSection *m_section = nullptr;
    SheetErrorLine *m_errorLine = nullptr;
    TarvelButton *m_saveButton = nullptr;
    TarvelButton *m_cancelButton = nullptr;
    TarvelIconButton *m_closeButton = nullptr;
};

} // namespace tarvel
