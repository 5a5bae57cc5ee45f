#pragma once

#include <QSize>

class QWidget;

namespace tarvel {

// How big a modal card is: a fixed size, or fitted to its content at a given width (the content's own
// width when none is given), with a provisional height for the layout pass.
struct ModalSize {
    double width = 0;
    double height = 0;
    bool fitToContent = false;

    static ModalSize fixed(double width, double height) { return {width, height, false}; }
    static ModalSize fitted(double width, double height = 0) { return {width, height, true}; }

    // The card size for `content`: unchanged when fixed; when fitted, the width as asked (else the
    // content's preferred width) and the height the content needs at that width, at least 1.
    QSize resolve(QWidget *content) const;

    bool operator==(const ModalSize &) const = default;
};

} // namespace tarvel
