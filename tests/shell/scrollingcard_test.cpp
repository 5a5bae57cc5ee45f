// Tab through a card whose content scrolls, on the window at its smallest: a list's row that a stop lies in
// comes whole into view, and a page that is one scrolled child keeps its place when Tab reaches its first
// control.

#include "platform/manualclock.h"
#include "platform/notificationcenter.h"
#include "shell/mainwindow.h"
#include "shell/modalcardlook.h"
#include "shell/modaloverlay.h"
#include "shell/modalstack.h"
#include "support/keyboardwalk.h"
#include "support/manualanimationclock.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

#include <gtest/gtest.h>

namespace tarvel::test {
namespace {

constexpr QSize cardSize{400, 300};

struct ScrollingCardTest : ::testing::Test {
    ScrollingCardTest() {
        showPlainWindow(window);
        QApplication::setActiveWindow(&window);
    }

    // A card that is one scroll area over `content`, presented and faded in.
    QScrollArea &present(QWidget *content) {
        auto *area = new QScrollArea;
        area->setWidgetResizable(true);
        area->setFrameShape(QFrame::NoFrame);
        area->setFocusPolicy(Qt::NoFocus);
        area->setWidget(content);
        window.modalStack().present(QStringLiteral("TarvelScrollingCard"), area,
                                    ModalSize::fixed(cardSize.width(), cardSize.height()), false);
        animations.advance(std::max(ModalOverlay::fadeInDuration, ModalOverlay::fadeOutDuration));
        return *area;
    }

    ManualAnimationClock animations;
    ManualClock clock;
    NotificationCenter notifications;
    MainWindow window{{clock, notifications, [] {
                           return LibraryReadiness{};
                       }}};
};

// Rows 48 high holding a button 24 high in their middle, more than the card shows.
TEST_F(ScrollingCardTest, tab_brings_the_whole_row_of_each_stop_into_view) {
    auto *list = new QWidget;
    auto *rows = new QVBoxLayout(list);
    QList<QPushButton *> buttons;
    for (int index = 0; index < 12; ++index) {
        auto *row = new QWidget;
        row->setFixedHeight(48);
        auto *line = new QHBoxLayout(row);
        auto *button = new QPushButton(QStringLiteral("Row %1").arg(index));
        button->setFixedHeight(24);
        line->addWidget(button);
        rows->addWidget(row);
        buttons.append(button);
    }
    QScrollArea &area = present(list);
    ASSERT_GT(area.verticalScrollBar()->maximum(), 0);
    for (QPushButton *button : buttons) {
        ASSERT_TRUE(tabTo(button));
        QWidget *row = button->parentWidget();
        const QRect shown(row->mapTo(area.viewport(), QPoint()), row->size());
        EXPECT_TRUE(area.viewport()->rect().contains(shown))
            << button->text().toStdString() << "'s row lies at " << shown.top() << "–" << shown.bottom();
    }
}

// One page a little shorter than the card, in padding that makes the whole a little taller.
TEST_F(ScrollingCardTest, a_page_keeps_its_place_when_tab_reaches_its_first_control) {
    auto *host = new QWidget;
    auto *padding = new QVBoxLayout(host);
    padding->setContentsMargins(24, 24, 24, 24);
    auto *page = new QWidget;
    page->setFixedHeight(cardSize.height() - 10);
    auto *controls = new QVBoxLayout(page);
    auto *first = new QPushButton(QStringLiteral("First"));
    controls->addWidget(first);
    controls->addStretch();
    controls->addWidget(new QPushButton(QStringLiteral("Last")));
    padding->addWidget(page);
    QScrollArea &area = present(host);
    ASSERT_GT(area.verticalScrollBar()->maximum(), 0);

    ASSERT_TRUE(tabTo(first));
    EXPECT_EQ(area.verticalScrollBar()->value(), 0) << "the page's top padding went out of view";
}

} // namespace
} // namespace tarvel::test
