/*
 * Puts a fitted confirmation over a main window, once in a light and once in a dark palette,
 * checks the card in a grabbed picture and saves that picture. Time is moved by hand: the modal is
 * presented, the animation clock is advanced by the overlay's fade-in, and only then is the window
 * grabbed, since an earlier grab would catch the card half faded.
 */
#include "shell/mainwindow.h"
#include "shell/modalcardlook.h"
#include "shell/modalstack.h"
#include "platform/manualclock.h"
#include "platform/notificationcenter.h"
#include "shell/modaloverlay.h"
#include "support/manualanimationclock.h"

#include <QApplication>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

using namespace tarvel;

namespace {

// Draws the window with a confirmation over it, light and dark: the card takes the window's colour from
// the palette it is given, and every label is whole. The pictures are saved for a person to look at.
TEST(MainWindowLook, draws_with_a_modal_in_light_and_dark) {
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    for (const bool dark : {false, true}) {
        QPalette palette = fusion->standardPalette();
        // Dark replaces just the window's fill and text colours; the other roles stay as Fusion
        // gives them.
        if (dark) {
            palette.setColor(QPalette::Window, QColor(0x1e, 0x1e, 0x20));
            palette.setColor(QPalette::WindowText, QColor(0xf2, 0xf2, 0xf2));
        }
        // Declared before the window, as are the clock and the notifications, so that they exist
        // when it is built and are destroyed after it.
        test::ManualAnimationClock animations;
        ManualClock clock;
        NotificationCenter notifications;
        MainWindow window({clock, notifications, [] { return LibraryReadiness{}; }});
        window.setPalette(palette);
        auto *sidebar = new QLabel(QStringLiteral("sidebar"));
        auto *content = new QLabel(QStringLiteral("content"));
        window.setSidebarView(sidebar);
        window.setContentView(content);
        window.show();

        auto *screen = new QWidget;
        auto *layout = new QVBoxLayout(screen);
        layout->setContentsMargins(24, 24, 24, 24);
        layout->addWidget(new QLabel(QStringLiteral("<b>Delete tag</b>")));
        auto *message = new QLabel(QStringLiteral("Are you sure you want to delete \"Buttons\"? This will remove "
                                                  "it from all assets."));
        message->setWordWrap(true);
        layout->addWidget(message);
        layout->addWidget(new QPushButton(QStringLiteral("Delete")));
        window.modalStack().present(QStringLiteral("TarvelDeleteTagConfirm"), screen, ModalSize::fitted(400), false);
        animations.advance(ModalOverlay::fadeInDuration);

        const QImage image = window.grab().toImage();
        // The palette was set on the window alone, so a card in this colour must have got it from
        // there.
        EXPECT_TRUE(test::cardLooksRight(image, window, window.modalStack().card(QStringLiteral("TarvelDeleteTagConfirm")),
                                         palette.color(QPalette::Window)))
            << (dark ? "in dark" : "in light");
        test::saveScreenshot(image, dark ? QStringLiteral("window-dark") : QStringLiteral("window-light"));
    }
}

} // namespace
