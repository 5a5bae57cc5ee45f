// Cards bound to the library they ask about: acting only on it, closing when it closes.

#include "shell/libraryboundmodals.h"

#include "shell/modalstack.h"
#include "library/librarymanager.h"

namespace tarvel {

LibraryBoundModals::LibraryBoundModals(ModalStack &stack, LibraryManager &manager, QObject *parent)
    : QObject(parent)
    , m_stack(&stack)
    , m_manager(manager) {
    // The open library is cleared once it has closed and set anew when another opens: either change
    // ends what was asked about the one before.
    manager.currentLibrary.observe(this, [this](const std::optional<Library> &) { closeCardsOfClosedLibraries(); });
    // Cards closed the usual way are forgotten, so their identifiers are free for cards of another library.
    connect(&stack, &ModalStack::stackChanged, this, [this] {
        m_cardLibraries.removeIf([this](const auto &entry) { return !m_stack->contains(entry.key()); });
    });
}

void LibraryBoundModals::presentConfirmation(ConfirmationPrompt prompt) {
    if (!m_stack || !openLibraryID())
        return;
    const QString identifier = prompt.identifier;
    prompt.confirmAction = bound(std::move(prompt.confirmAction));
    const bool alreadyShown = m_stack->contains(identifier);
    tarvel::presentConfirmation(*m_stack, std::move(prompt));
    if (!alreadyShown)
        bind(identifier);
}

void LibraryBoundModals::present(const QString &identifier, QWidget *content, ModalSize size, bool movable) {
    if (!m_stack || !openLibraryID()) {
        delete content;
        return;
    }
    const bool alreadyShown = m_stack->contains(identifier);
    m_stack->present(identifier, content, size, movable);
    if (!alreadyShown)
        bind(identifier);
}

std::optional<Uuid> LibraryBoundModals::openLibraryID() const {
    const std::optional<Library> library = m_manager.currentLibrary.get();
    return library ? std::optional<Uuid>(library->id) : std::nullopt;
}

bool LibraryBoundModals::isStillOpen(const LibraryManager &manager, const Uuid &library) {
    const std::optional<Library> open = manager.currentLibrary.get();
    return open && open->id == library && manager.isLoaded.get();
}

void LibraryBoundModals::bind(const QString &identifier) {
    if (const std::optional<Uuid> library = openLibraryID(); library && m_stack->contains(identifier))
        m_cardLibraries.insert(identifier, *library);
}

void LibraryBoundModals::closeCardsOfClosedLibraries() {
    if (!m_stack)
        return;
    const std::optional<Uuid> open = openLibraryID();
    const QHash<QString, Uuid> cards = m_cardLibraries;
    for (auto card = cards.cbegin(); card != cards.cend(); ++card) {
        if (open != card.value())
            m_stack->remove(card.key()); // at once and without its action, wherever it is in the stack
    }
}

} // namespace tarvel
