#pragma once

#include "browser/grid/assetgridservices.h"

#include <QStringList>

#include <functional>

namespace tarvel::test {

// The grid's prompts as lines a test reads: "identifier | title | message" for each error, and the same
// with the button's title for each confirmation, which is answered as `confirms` says.
class RecordingPrompts final : public AssetGridPrompts {
public:
    void confirmDestructive(const QString &identifier, const QString &title, const QString &message,
                            const QString &confirmTitle, std::function<void()> onConfirm) override {
        asked.append(identifier + QStringLiteral(" | ") + title + QStringLiteral(" | ") + message +
                     QStringLiteral(" | ") + confirmTitle);
        if (confirms)
            onConfirm();
    }
    void showVisionModelRequired() override { ++modelRequired; }
    void showError(const QString &identifier, const QString &title, const QString &message) override {
        errors.append(identifier + QStringLiteral(" | ") + title + QStringLiteral(" | ") + message);
    }

    bool confirms = true;
    QStringList asked;
    int modelRequired = 0;
    QStringList errors;
};

} // namespace tarvel::test
