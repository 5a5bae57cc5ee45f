#pragma once

#include "model/library.h"

#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

namespace tarvel {

class LibraryStore;
class TarvelButton;
class TarvelTextFieldWithFocus;

// The first screen a new user meets, shown by the content view while no library is open: a welcome, then
// either a new library (a name, and where it goes: "Tarvel Libraries" in the Documents folder unless the
// user picks another folder) or an existing library folder to open. Whichever the user completes, the
// library is handed to `onLibraryReady`, which opens it.
//
// A new library becomes one folder named after it inside the location. A name that could not be one
// folder name ("/", NUL, "." or "..") is refused, and so is a folder that already holds a library or a
// "settings.json": nothing there is overwritten. A create that fails half-way removes what it made.
//
// The application builds it through the content view's set-up factory:
//   [&store](auto onLibraryReady) {
//       return new OnboardingLibrarySetupView(store, OnboardingLibrarySetupView::desktopChoosers(),
//                                             std::move(onLibraryReady)); }
//
// A main-thread widget; focus lands in the name field and Return creates.
class OnboardingLibrarySetupView final : public QWidget {
    Q_OBJECT

public:
    struct Choosers {
        // Asks for a folder, starting in `startFolder` (the location the card shows, which need not exist
        // yet); none when the user cancels.
        std::function<std::optional<QUrl>(QWidget *parent, const QString &title, const QString &startFolder)>
            chooseFolder;
        // The folder new libraries go into unless the user picks another.
        QString defaultLocation;
    };

    // The desktop's folder dialog, opened in the start folder or, while that does not exist yet, in the
    // nearest folder above it that does; and "Tarvel Libraries" in the user's Documents folder.
    static Choosers desktopChoosers();

    OnboardingLibrarySetupView(LibraryStore &store, Choosers choosers,
                               std::function<void(const Library &)> onLibraryReady, QWidget *parent = nullptr);

    // ---- What the user does ----
    void createLibrary();
    void chooseLocation();
    void openExistingLibrary();

    // ---- What it shows ----
    QString location() const { return m_location; }
    QString errorText() const;
    TarvelTextFieldWithFocus *nameField() const { return m_nameField; }
    TarvelButton *changeLocationButton() const { return m_changeButton; }
    TarvelButton *createButton() const { return m_createButton; }
    TarvelButton *openButton() const { return m_openButton; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    class FittedLabel;

    QWidget *buildCard();
    void showError(const QString &message);
    void updateCreateButton();

    LibraryStore &m_store;
    Choosers m_choosers;
    std::function<void(const Library &)> m_onLibraryReady;
    QString m_location;

    QWidget *m_card = nullptr;
    TarvelTextFieldWithFocus *m_nameField = nullptr;
    QWidget *m_locationLine = nullptr; // the location, shortened in the middle to fit
    TarvelButton *m_changeButton = nullptr;
    TarvelButton *m_createButton = nullptr;
    TarvelButton *m_openButton = nullptr;
    FittedLabel *m_error = nullptr;
};

} // namespace tarvel
