#pragma once

#include "shell/confirmationprompt.h"
#include "shell/modalsize.h"
#include "platform/uuid.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

class QWidget;

namespace tarvel {

class LibraryManager;
class ModalStack;

// Cards that ask about the open library's content (deleting its folders, tags or assets, emptying its
// trash, naming a folder or tag in it, rebuilding its thumbnails) belong to that library. The library can
// change while such a card is shown (the File menu's switcher stays usable), and an answer given then
// must not act on the library opened since. So each card presented here is bound to the library open
// when it was shown: its action runs only while that same library is still open and loaded, and the card
// closes, without running anything, as soon as another library (or none) is the open one.
//
//   LibraryBoundModals modals(window.modalStack(), libraryManager);
//   modals.presentConfirmation(prompt);                 // prompt.confirmAction acts on this library only
//   modals.present(identifier, screen, size, movable);  // a screen of this library
//   request.onCommit = modals.bound(commit);            // a screen's own callback, bound the same way
//
// A main-thread object; it must not outlive the manager it was given.
class LibraryBoundModals final : public QObject {
    Q_OBJECT

public:
    LibraryBoundModals(ModalStack &stack, LibraryManager &manager, QObject *parent = nullptr);

    // Nothing is shown while no library is open.
    void presentConfirmation(ConfirmationPrompt prompt);
    void present(const QString &identifier, QWidget *content, ModalSize size, bool movable);

    // `action` made to act only while the library open now is still the open one; otherwise it does
    // nothing.
    template <typename... Args> std::function<void(Args...)> bound(std::function<void(Args...)> action) const {
        return [manager = QPointer<LibraryManager>(&m_manager), library = openLibraryID(),
                action = std::move(action)](Args... args) {
            if (manager && library && isStillOpen(*manager, *library) && action)
                action(std::forward<Args>(args)...);
        };
    }

private:
    std::optional<Uuid> openLibraryID() const;
    static bool isStillOpen(const LibraryManager &manager, const Uuid &library);
    // Remembers that the card `identifier`, shown now, asks about the open library.
    void bind(const QString &identifier);
    void closeCardsOfClosedLibraries();

    QPointer<ModalStack> m_stack; // cleared should the window's content go first
    LibraryManager &m_manager;
    QHash<QString, Uuid> m_cardLibraries; // the shown cards bound here, by identifier
};

} // namespace tarvel
