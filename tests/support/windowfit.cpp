/*
 * Maps each visible control's rectangle into the window's coordinates, compares it with the
 * window's own, and gathers one text per failing control in list order.
 */
#include "support/windowfit.h"

#include <QRect>
#include <QWidget>

namespace tarvel::test {

QStringList controlsOutsideWindow(const QWidget &window, const QList<const QWidget *> &controls) {
    QStringList outside;
    for (int index = 0; index < controls.size(); ++index) {
        const QWidget *control = controls[index];
        // isVisible() is also false while a parent is hidden, so the window must be shown before
        // the call.
        if (!control || !control->isVisible()) {
            outside.append(QStringLiteral("control %1 (missing or hidden)").arg(index));
            continue;
        }
        // `window` must be an ancestor of the control for mapTo. Edges may touch: at x 350 in a
        // window 400 wide, a width of 50 fits and 51 is reported.
        const QRect rect(control->mapTo(&window, QPoint(0, 0)), control->size());
        if (!window.rect().contains(rect)) {
            const QString name = control->accessibleName().isEmpty() ? QString::fromLatin1(control->metaObject()->className())
                                                                     : control->accessibleName();
            outside.append(QStringLiteral("control %1 (%2) at %3,%4 %5×%6")
                               .arg(index)
                               .arg(name)
                               .arg(rect.x())
                               .arg(rect.y())
                               .arg(rect.width())
                               .arg(rect.height()));
        }
    }
    return outside;
}

} // namespace tarvel::test
