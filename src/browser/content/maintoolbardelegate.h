#pragma once

#include <QString>

class QWidget;

namespace tarvel {

// What a MainToolbar reports.
class MainToolbarDelegate {
public:
    virtual ~MainToolbarDelegate() = default;

    // The search text, 0.2 s after the last change, or at once on Return.
    virtual void searchTextChanged(const QString &text) = 0;
    // The slider's thumbnail size, already kept under "thumbnailSize".
    virtual void thumbnailSizeChanged(double size) = 0;
    virtual void filterClicked(QWidget *button) = 0;
    virtual void importClicked() = 0;

protected:
    MainToolbarDelegate() = default;
};

} // namespace tarvel
