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

// The form of the screens that rename a library and change its colour in the registry; its folder keeps
// its place and name on disk. "Save" (or Return in the name field) stores the trimmed name and the chosen
// colour and closes; when the registry cannot write its files nothing changes, the failure is shown in red
// and the screen stays open. Esc, Cancel and the close button close without a change.
//
// Two screens show it and differ only in how they are closed and in the size of their swatches: the
// window's modal (EditLibrarySheetWrapper) and the settings screen's sheet (EditLibrarySheet).
//
// A main-thread widget, as high as its content.
class EditLibraryForm : public QWidget {
    Q_OBJECT

public:

    void save();
    void dismiss();

    const Library &library() const { return m_library; }
    QString errorMessage() const;
    LibraryNameColorSection *nameSection() const { return m_section; }
    TarvelButton *saveButton() const { return m_saveButton; }
    TarvelButton *cancelButton() const { return m_cancelButton; }
    TarvelIconButton *closeButton() const { return m_closeButton; }

protected:
    // `close` takes the screen away; it runs after a save and on every cancel.
    EditLibraryForm(LibraryStore &store, Library library, double swatchDiameter, std::function<void()> close,
                    QWidget *parent);

    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QWidget *buildTopSection(double swatchDiameter);
    void updateSaveButton();

    LibraryStore &m_store;
    const Library m_library;
    std::function<void()> m_close;
    LibraryNameColorSection *m_section = nullptr;
    SheetErrorLine *m_errorLine = nullptr;
    TarvelButton *m_saveButton = nullptr;
    TarvelButton *m_cancelButton = nullptr;
    TarvelIconButton *m_closeButton = nullptr;
};

} // namespace tarvel
