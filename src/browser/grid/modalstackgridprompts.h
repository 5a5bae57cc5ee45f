#pragma once

#include "browser/grid/assetgridservices.h"

#include <functional>

namespace tarvel {

class ModalStack;

// The grid's questions and notices as confirmation cards on the window's modal stack, found when a
// prompt is shown; without a window (none open yet, or already closed) plain message boxes ask instead.
class ModalStackGridPrompts final : public AssetGridPrompts {
public:
    using StackFinder = std::function<ModalStack *()>;

    explicit ModalStackGridPrompts(StackFinder findStack);

    // The prompts on the application's main window.
    static AssetGridPrompts &mainWindow();

    void confirmDestructive(const QString &identifier, const QString &title, const QString &message,
                            const QString &confirmTitle, std::function<void()> onConfirm) override;
    void showVisionModelRequired() override;
    void showError(const QString &identifier, const QString &title, const QString &message) override;

private:
    StackFinder m_findStack;
};

} // namespace tarvel
