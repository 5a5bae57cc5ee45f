#pragma once

// Whether the row the keyboard is on and the row under the pointer look apart in a popover list of the
// assembled window: the keyboard's row draws the focus ring and no fill, the pointer's is filled and has no
// ring. Shared by the toolbar's popovers and the inspector's pickers.

#include "browser/popovers/popoverrow.h"
#include "design/keyboardfocusring.h"
#include "design/tokencolors.h"
#include "support/pictureprobe.h"
#include "support/waituntil.h"

#include <QTest>
#include <QWidget>
#include <QWindow>

namespace tarvel::test {

// Moves the pointer from `away` (a widget outside the popover) onto `row`, as the user does: the window
// hands a widget its enter event only when the pointer comes from another one.
inline bool movePointerOnto(QWidget &window, const QWidget &away, PopoverRow &row) {
    QTest::mouseMove(window.windowHandle(), away.mapTo(&window, QPoint(4, 4)));
    QTest::mouseMove(window.windowHandle(), row.mapTo(&window, row.rect().center()));
    return waitUntil([&row] { return row.isHovered(); });
}

inline testing::AssertionResult keyboardAndPointerRowsLookApart(QWidget &window,
                                                                const PopoverRow &keyboardRow,
                                                                const PopoverRow &pointerRow) {
    QStringList wrong;
    if (!keyboardRow.showsFocusRing())
        wrong << QStringLiteral("the keyboard's row draws no ring");
    if (keyboardRow.showsHighlight())
        wrong << QStringLiteral("the keyboard's row is filled as under the pointer");
    if (!pointerRow.showsHighlight())
        wrong << QStringLiteral("the pointer's row is not filled");
    if (pointerRow.showsFocusRing())
        wrong << QStringLiteral("the pointer's row draws the ring");
    // Inside the ring's reach and left of the marks: the popover's surface on the keyboard's row, the hover
    // fill on the pointer's; at the very edge the keyboard's row has its ring.
    const QColor surface = colors::surfaceOverlay().resolve();
    const QPoint clearOfRing(KeyboardFocusRing::room + 2, PopoverRow::rowHeight / 2);
    const QImage picture = window.grab().toImage();
    const testing::AssertionResult fills = showsColors(
        picture, {{QStringLiteral("the keyboard's row"), pointIn(window, keyboardRow, clearOfRing), surface},
                  {QStringLiteral("the pointer's row"), pointIn(window, pointerRow, clearOfRing),
                   colors::surfaceInteractiveHover().resolve(), surface}});
    if (!fills)
        wrong << QString::fromStdString(fills.message());
    const double ratio = picture.devicePixelRatio();
    const auto atEdge = [&](const PopoverRow &row) {
        return picture.pixelColor(pointIn(window, row, QPoint(0, PopoverRow::rowHeight / 2)) * ratio);
    };
    if (atEdge(keyboardRow) == atEdge(pointerRow))
        wrong << QStringLiteral("the keyboard's row shows no ring at its edge");
    if (wrong.isEmpty())
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << wrong.join(QStringLiteral("; ")).toStdString();
}

} // namespace tarvel::test
