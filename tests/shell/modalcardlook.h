#pragma once

#include "shell/modalcard.h"
#include "support/pictureprobe.h"

#include <QImage>

namespace tarvel::test {

// Checks a modal card in `picture`, drawn from `window`: beside the screen it holds the card shows `fill`,
// and no label on it is cut off.
inline testing::AssertionResult cardLooksRight(const QImage &picture, const QWidget &window, const ModalCard *card,
                                               const QColor &fill) {
    if (!card)
        return testing::AssertionFailure() << "no card is shown";
    const QPoint margin = pointIn(window, *card, {ModalCard::shadowMargin + 4, card->height() / 2});
    if (testing::AssertionResult shown = showsColors(picture, {{QStringLiteral("the card's fill"), margin, fill}});
        !shown)
        return shown;
    return labelsFit(*card);
}

} // namespace tarvel::test
