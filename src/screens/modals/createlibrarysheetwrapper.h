#pragma once

#include "model/library.h"

#include <QUrl>
#include <QWidget>

#include <functional>

namespace tarvel {

class LibraryNameColorSection;
class LibraryStore;
class ElidedLabel;
class SheetErrorLine;
class SoundPlayer;
class TarvelButton;
class TarvelIconButton;

// The screen that makes a new library: a name, a colour and the folder to make it in ("Tarvel
// Libraries" in the Documents folder unless the user picks another). "Create" has the registry make the
// library folder (named after the library), puts the library first in the recent list, plays the
// completion sound and closes; the open library stays open. What goes wrong is shown in red under the
// location and the screen stays open: a folder that already holds a library or a settings file is
// refused, and a create that fails half-way leaves nothing behind.
//
// Return in the name field creates; Esc, Cancel and the close button close without creating.
//
// A main-thread widget, as wide as its card (480), as high as its content.
class CreateLibrarySheetWrapper final : public QWidget {
    Q_OBJECT

public:
    // Asks for a folder, starting at `current`; calls `chosen` only when one is chosen.
    using LocationChooser =
        std::function<void(QWidget *parent, const QUrl &current, std::function<void(const QUrl &)> chosen)>;

    struct Dependencies {
        LibraryStore &store;
        SoundPlayer &sounds;
        LocationChooser chooseLocation = &CreateLibrarySheetWrapper::chooseLocationWithDialog;
        QUrl defaultLocation = defaultLibraryLocation();
        QString homeFolder = defaultHomeFolder(); // shown as "~" in the location
    };

    CreateLibrarySheetWrapper(Dependencies dependencies, std::function<void(const Library &)> onCreate,
                              std::function<void()> onDismiss, QWidget *parent = nullptr);

    // "Tarvel Libraries" in the user's Documents folder; made by the first create there.
    static QUrl defaultLibraryLocation();
    static QString defaultHomeFolder();
    // The desktop's folder chooser, "Choose Library Location", in a window of its own.
    static void chooseLocationWithDialog(QWidget *parent, const QUrl &current,
                                         std::function<void(const QUrl &)> chosen);
    // The location as shown: its path with the home folder written "~".
    static QString displayedLocation(const QUrl &location, const QString &homeFolder);

    void create();
    void dismiss();
    void chooseLocation();

    QUrl selectedLocation() const { return m_selectedLocation; }
    void setSelectedLocation(const QUrl &location);
    QString errorMessage() const;
    LibraryNameColorSection *nameSection() const { return m_section; }
    ElidedLabel *locationLabel() const { return m_locationLabel; }
    TarvelButton *changeButton() const { return m_changeButton; }
    TarvelButton *createButton() const { return m_createButton; }
    TarvelButton *cancelButton() const { return m_cancelButton; }
    TarvelIconButton *closeButton() const { return m_closeButton; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QWidget *buildTopSection();
    QWidget *buildLocationSection(QWidget *parent);
    void updateCreateButton();

    Dependencies m_dependencies;
    std::function<void(const Library &)> m_onCreate;
    std::function<void()> m_onDismiss;
    QUrl m_selectedLocation;
    LibraryNameColorSection *m_section = nullptr;
    QWidget *m_locationRow = nullptr;
    ElidedLabel *m_locationLabel = nullptr;
    TarvelButton *m_changeButton = nullptr;
    SheetErrorLine *m_errorLine = nullptr;
    TarvelButton *m_createButton = nullptr;
    TarvelButton *m_cancelButton = nullptr;
    TarvelIconButton *m_closeButton = nullptr;
};

} // namespace tarvel
