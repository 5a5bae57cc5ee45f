// Every menu of the assembled window has an edge and separators that show in both looks: the library
// switcher's menu and a text field's own menu, as the application's style draws them, do not melt into
// the window behind them, nor their groups into one, in the dark look.

#include "browserwindowfixture.h"

#include "browser/content/contenttoolbarview.h"
#include "browser/content/contentviewcontroller.h"
#include "browser/sidebar/sidebaroutlineview.h"
#include "browser/sidebar/sidebarviewcontroller.h"
#include "design/appearance.h"
#include "design/menuframestyle.h"
#include "shell/mainwindow.h"
#include "support/keyboardwalk.h"
#include "support/pictureprobe.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QStyleFactory>
#include <QTest>
#include <QTimer>

#include <functional>

namespace tarvel::test {
namespace {

// What a line of a menu must reach against the fill beside it: about what the light look's separators had.
constexpr double minimumLineContrast = 1.6;

class MenuFrames : public BrowserWindowTest {
protected:
    void SetUp() override {
        BrowserWindowTest::SetUp();
        QApplication::setStyle(makeApplicationStyle());
        Appearance::shared().setStylesApplication(true);
    }
    void TearDown() override {
        Appearance::shared().setMode(AppearanceMode::light);
        Appearance::shared().setStylesApplication(false);
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        BrowserWindowTest::TearDown();
    }

    // A menu as it showed: its picture, and where its separators lie in it.
    struct ShownMenu {
        QImage picture;
        QList<QRect> separators;
    };

    // Opens a menu with `open`, and reads it while it is shown: its picture, then it is closed.
    ShownMenu menuOpenedBy(const std::function<void()> &open, const QString &name) {
        ShownMenu shown;
        const auto read = [this, &shown, name] {
            auto *popup = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!popup)
                return false;
            shown.picture = popup->grab().toImage();
            for (QAction *action : popup->actions())
                if (action->isSeparator() && action->isVisible())
                    shown.separators.append(popup->actionGeometry(action));
            // For a person to look at: the menu where it shows over the window.
            QImage scene = window->grab().toImage();
            QPainter(&scene).drawImage(window->mapFromGlobal(popup->pos()), shown.picture);
            saveScreenshot(scene, name);
            popup->close();
            return true;
        };
        // A menu run by exec() is read from inside its own loop.
        QTimer::singleShot(0, [read] { read(); });
        open();
        if (shown.picture.isNull()) {
            EXPECT_TRUE(waitUntil(read)) << "no menu opened";
        }
        // The offscreen platform has no window manager to give the window back its activation when a
        // menu closes; a desktop does.
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        return shown;
    }

    // Each edge of the menu and each separator stands out from the menu's fill beside it as much as the
    // light look's separators always did (195 on 255, a contrast of 1.76): in the dark look they were
    // 14 on 18 (1.04) and the edge 37 on 18 (1.22), and the light look's edge 235 on 255 (1.19).
    static void expectLinesShow(const ShownMenu &menu) {
        const QImage &picture = menu.picture;
        ASSERT_FALSE(picture.isNull());
        const auto expectStandsOut = [&picture](const QString &where, QPoint line, QPoint fill) {
            const QColor seen = picture.pixelColor(line);
            const QColor beside = picture.pixelColor(fill);
            EXPECT_GE(contrastRatio(seen, beside), minimumLineContrast)
                << where.toStdString() << ": " << seen.name().toStdString() << " on "
                << beside.name().toStdString();
        };
        const int right = picture.width() - 1;
        const int bottom = picture.height() - 1;
        const QPoint middle(picture.width() / 2, picture.height() / 2);
        expectStandsOut(QStringLiteral("left edge"), {0, middle.y()}, {2, middle.y()});
        expectStandsOut(QStringLiteral("right edge"), {right, middle.y()}, {right - 2, middle.y()});
        expectStandsOut(QStringLiteral("top edge"), {middle.x(), 0}, {middle.x(), 2});
        expectStandsOut(QStringLiteral("bottom edge"), {middle.x(), bottom}, {middle.x(), bottom - 2});
        ASSERT_FALSE(menu.separators.isEmpty());
        const qreal ratio = picture.devicePixelRatio();
        for (const QRect &separator : menu.separators) {
            // The line runs across the item's middle, short of the menu's sides: beside it, just inside
            // the edge, lies the menu's fill.
            const int x = int(separator.center().x() * ratio);
            int lineRow = int(separator.top() * ratio);
            const auto contrastAt = [&picture, x](int y) {
                return contrastRatio(picture.pixelColor(x, y), picture.pixelColor(2, y));
            };
            for (int y = lineRow; y <= int(separator.bottom() * ratio); ++y)
                if (contrastAt(y) > contrastAt(lineRow))
                    lineRow = y;
            expectStandsOut(QStringLiteral("separator at %1").arg(separator.y()), {x, lineRow}, {2, lineRow});
        }
    }
};

TEST_F(MenuFrames, the_edges_and_separators_of_the_library_switchers_menu_and_a_text_fields_menu_show_in_both_looks) {
    ASSERT_NO_FATAL_FAILURE(showWindow());
    for (const bool dark : {true, false}) {
        Appearance::shared().setMode(dark ? AppearanceMode::dark : AppearanceMode::light);
        const QString look = dark ? QStringLiteral("dark") : QStringLiteral("light");
        SCOPED_TRACE(look.toStdString());
        {
            SCOPED_TRACE("the library switcher's menu, from the keyboard");
            QWidget *switcher = sidebar->outlineView().rowWidget(0);
            ASSERT_NE(switcher, nullptr);
            for (int step = 0; step < 40 && QApplication::focusWidget() != switcher; ++step)
                press(QKeySequence(Qt::Key_Tab));
            ASSERT_EQ(QApplication::focusWidget(), switcher);
            expectLinesShow(menuOpenedBy([this] { press(QKeySequence(Qt::Key_Return)); },
                                               QStringLiteral("menu-library-switcher-") + look));
        }
        {
            SCOPED_TRACE("the search field's own menu, from the Menu key");
            QLineEdit &field = content().toolbarView().searchField();
            for (int step = 0; step < 40 && QApplication::focusWidget() != &field; ++step)
                press(QKeySequence(Qt::Key_Tab));
            ASSERT_EQ(QApplication::focusWidget(), &field);
            expectLinesShow(menuOpenedBy([this] { press(QKeySequence(Qt::Key_Menu)); },
                                               QStringLiteral("menu-search-field-") + look));
        }
    }
}

// Alt+V opens the View menu and Esc closes it: the keys stay in the menu bar, which marks the View title
// as while its menu was open, in both looks; the next Esc gives them back to the control they came from,
// ringed. Nothing marked the title (the keys were in the bar with nothing to show where), and the control
// came back without its ring.
TEST_F(MenuFrames, esc_from_a_menu_of_the_menu_bar_marks_its_title_and_the_next_esc_gives_the_keys_back_ringed) {
    ASSERT_NO_FATAL_FAILURE(showWindow());
    window->resize(800, 600);
    QMenuBar &bar = *window->menuBar();
    QAction *view = nullptr;
    for (QAction *action : bar.actions())
        if (action->text() == QStringLiteral("&View"))
            view = action;
    ASSERT_NE(view, nullptr);
    const QRect viewTitle = bar.actionGeometry(view);
    QWidget *start = &sidebar->outlineView();
    for (int step = 0; step < 40 && QApplication::focusWidget() != start; ++step)
        press(QKeySequence(Qt::Key_Tab));
    ASSERT_EQ(QApplication::focusWidget(), start);
    ASSERT_TRUE(test::showsFocusRing(start));

    for (const bool dark : {false, true}) {
        Appearance::shared().setMode(dark ? AppearanceMode::dark : AppearanceMode::light);
        const QString look = dark ? QStringLiteral("dark") : QStringLiteral("light");
        SCOPED_TRACE(look.toStdString());
        const QImage idleTitle = bar.grab(viewTitle).toImage();
        press(QKeySequence(Qt::ALT | Qt::Key_V));
        ASSERT_TRUE(waitUntil([view] { return QApplication::activePopupWidget() == view->menu(); }));
        press(QKeySequence(Qt::Key_Escape));
        ASSERT_TRUE(waitUntil([] { return !QApplication::activePopupWidget(); }));
        EXPECT_EQ(QApplication::focusWidget(), &bar) << "the keys are in the menu bar";
        EXPECT_NE(bar.grab(viewTitle).toImage(), idleTitle) << "and its View title shows it";
        saveScreenshot(window->grab(QRect(0, 0, 400, bar.height() + 40)).toImage(),
                       QStringLiteral("menu-bar-keys-after-esc-") + look);

        press(QKeySequence(Qt::Key_Escape));
        EXPECT_EQ(QApplication::focusWidget(), start) << "the keys are back where they were";
        EXPECT_TRUE(test::showsFocusRing(start)) << "ringed, as keys brought them back";
    }
}

} // namespace
} // namespace tarvel::test
