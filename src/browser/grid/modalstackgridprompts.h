#pragma once

#include "browser/grid/assetgridservices.h"

#include <functional>
#include <memory>

namespace tarvel {

class LibraryBoundModals;
class LibraryManager;
class ModalStack;

// The grid's questions and notices as confirmation cards on a modal stack, which its owner hands over
// when a prompt is shown; without one (no window yet, or already closed) plain message boxes ask instead.
// A destructive question is about the open library's assets, so its card is bound to that library: it
// closes when another library opens, and a late yes deletes nothing there. The notice that a vision model
// is needed is the window's own card, which offers to open the settings, so the owner hands it in.
class ModalStackGridPrompts final : public AssetGridPrompts {
public:
    using StackFinder = std::function<ModalStack *()>;

    ModalStackGridPrompts(StackFinder findStack, LibraryManager &library,
                          std::function<void()> showWindowVisionModelRequired);
    ~ModalStackGridPrompts() override;

    void confirmDestructive(const QString &identifier, const QString &title, const QString &message,
                            const QString &confirmTitle, std::function<void()> onConfirm) override;
    void showVisionModelRequired() override;
    void showError(const QString &identifier, const QString &title, const QString &message) override;
    // The import failure card, every file listed in its scrolling details.
    void showImportFailures(const QList<ImportFailure> &failures) override;

private:
    // The bound cards of `stack`, made anew should the window hand over another stack.
    LibraryBoundModals &boundModals(ModalStack &stack);

    StackFinder m_findStack;
    LibraryManager &m_library;
    std::function<void()> m_showWindowVisionModelRequired;
    std::unique_ptr<LibraryBoundModals> m_boundModals;
    ModalStack *m_boundStack = nullptr;
};

} // namespace tarvel
