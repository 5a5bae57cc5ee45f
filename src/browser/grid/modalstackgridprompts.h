#pragma once

#include "browser/grid/assetgridservices.h"

#include <functional>

namespace tarvel {

class ModalStack;

// The grid's questions and notices as confirmation cards on a modal stack, which its owner hands over
// when a prompt is shown; without one (no window yet, or already closed) plain message boxes ask instead.
class ModalStackGridPrompts final : public AssetGridPrompts {
public:
    using StackFinder = std::function<ModalStack *()>;

    explicit ModalStackGridPrompts(StackFinder findStack);

    void confirmDestructive(const QString &identifier, const QString &title, const QString &message,
                            const QString &confirmTitle, std::function<void()> onConfirm) override;
    void showVisionModelRequired() override;
    void showError(const QString &identifier, const QString &title, const QString &message) override;

private:
    StackFinder m_findStack;
};

} // namespace tarvel
