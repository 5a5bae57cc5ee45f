// Every menu of the assembled window has an edge in both looks: the library switcher's menu and a text
// field's own menu are framed by the design's hairline, as the application's style draws it, and do not
// melt into the window behind them in the dark look.

#include "browserwindowfixture.h"

#include "browser/content/contenttoolbarview.h"
#include "browser/content/contentviewcontroller.h"
#include "browser/sidebar/sidebaroutlineview.h"
#include "browser/sidebar/sidebarviewcontroller.h"
#include "design/appearance.h"
#include "design/menuframestyle.h"
#include "design/tokencolors.h"
#include "shell/mainwindow.h"
#include "support/pictureprobe.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QStyleFactory>
#include <QTest>
#include <QTimer>

#include <functional>

namespace tarvel::test {
namespace {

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

    // Opens a menu with `open`, and reads it while it is shown: its picture, then it is closed.
    QImage pictureOfMenuOpenedBy(const std::function<void()> &open, const QString &name) {
        QImage picture;
        const auto read = [this, &picture, name] {
            auto *popup = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!popup)
                return false;
            picture = popup->grab().toImage();
            // For a person to look at: the menu where it shows over the window.
            QImage scene = window->grab().toImage();
            QPainter(&scene).drawImage(window->mapFromGlobal(popup->pos()), picture);
            saveScreenshot(scene, name);
            popup->close();
            return true;
        };
        // A menu run by exec() is read from inside its own loop.
        QTimer::singleShot(0, [read] { read(); });
        open();
        if (picture.isNull()) {
            EXPECT_TRUE(waitUntil(read)) << "no menu opened";
        }
        // The offscreen platform has no window manager to give the window back its activation when a
        // menu closes; a desktop does.
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        return picture;
    }

    // Each edge of the menu is the hairline over the menu's own fill just inside it.
    static void expectFramed(const QImage &picture) {
        ASSERT_FALSE(picture.isNull());
        const QColor hairline = colors::borderInteractiveDefault().resolve();
        const int right = picture.width() - 1;
        const int bottom = picture.height() - 1;
        const QPoint middle(picture.width() / 2, picture.height() / 2);
        QList<ColorProbe> probes;
        const auto edge = [&](const QString &where, QPoint at, QPoint inside) {
            probes.append({where, at, hairline, picture.pixelColor(inside)});
        };
        edge(QStringLiteral("left edge"), {0, middle.y()}, {2, middle.y()});
        edge(QStringLiteral("right edge"), {right, middle.y()}, {right - 2, middle.y()});
        edge(QStringLiteral("top edge"), {middle.x(), 0}, {middle.x(), 2});
        edge(QStringLiteral("bottom edge"), {middle.x(), bottom}, {middle.x(), bottom - 2});
        EXPECT_TRUE(showsColors(picture, probes, 2));
    }
};

TEST_F(MenuFrames, the_library_switcher_menu_and_a_text_fields_menu_are_framed_by_the_hairline_in_both_looks) {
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
            expectFramed(pictureOfMenuOpenedBy([this] { press(QKeySequence(Qt::Key_Return)); },
                                               QStringLiteral("menu-library-switcher-") + look));
        }
        {
            SCOPED_TRACE("the search field's own menu, from the Menu key");
            QLineEdit &field = content().toolbarView().searchField();
            for (int step = 0; step < 40 && QApplication::focusWidget() != &field; ++step)
                press(QKeySequence(Qt::Key_Tab));
            ASSERT_EQ(QApplication::focusWidget(), &field);
            expectFramed(pictureOfMenuOpenedBy([this] { press(QKeySequence(Qt::Key_Menu)); },
                                               QStringLiteral("menu-search-field-") + look));
        }
    }
}

} // namespace
} // namespace tarvel::test
