#include "shell/modalsize.h"

#include <QLayout>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace tarvel {

QSize ModalSize::resolve(QWidget *content) const {
    if (!fitToContent)
        return QSize(int(std::lround(width)), int(std::lround(height)));

    content->ensurePolished();
    if (QLayout *layout = content->layout())
        layout->activate();
    const int fittedWidth = width > 0 ? int(std::lround(width)) : content->sizeHint().width();
    // A provisional height so that the layout pass has a frame to work in, as a window would give it.
    const int provisionalHeight = height > 0 ? int(std::lround(height)) : 10;
    content->resize(fittedWidth, provisionalHeight);
    if (QLayout *layout = content->layout())
        layout->activate();

    int fittedHeight = content->hasHeightForWidth() ? content->heightForWidth(fittedWidth) : -1;
    if (fittedHeight <= 0)
        fittedHeight = content->sizeHint().height();
    return QSize(fittedWidth, std::max(fittedHeight, 1));
}

} // namespace tarvel
