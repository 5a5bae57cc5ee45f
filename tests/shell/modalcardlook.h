#pragma once

#include "design/appearance.h"
#include "shell/mainwindow.h"
#include "shell/modalcard.h"
#include "support/pictureprobe.h"

#include <QImage>
#include <QLabel>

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

// Shows `window` at 800 × 600 in the current look, plain labels for its panes, active, for cards over it.
inline void showPlainWindow(MainWindow &window) {
    window.setPalette(Appearance::palette(Appearance::shared().look()));
    window.setSidebarView(new QLabel);
    window.setContentView(new QLabel);
    window.resize(800, 600);
    window.show();
    window.activateWindow();
}

} // namespace tarvel::test
