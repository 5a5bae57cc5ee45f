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

// `over` seen through `color`, as a pen of that colour paints on it.
QColor blended(const QColor &color, const QColor &over) {
    const double alpha = color.alphaF();
    const auto mix = [alpha](double top, double bottom) { return top * alpha + bottom * (1 - alpha); };
    return QColor::fromRgbF(float(mix(color.redF(), over.redF())), float(mix(color.greenF(), over.greenF())),
                            float(mix(color.blueF(), over.blueF())));
}

bool near(const QColor &a, const QColor &b) {
    return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2 &&
           std::abs(a.blue() - b.blue()) <= 2;
}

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
        const int middleX = picture.width() / 2;
        const int middleY = picture.height() / 2;
        struct Edge {
            const char *name;
            QPoint edge;
            QPoint inside;
        };
        for (const Edge &edge : {Edge{"left", {0, middleY}, {2, middleY}},
                                 Edge{"right", {picture.width() - 1, middleY}, {picture.width() - 3, middleY}},
                                 Edge{"top", {middleX, 0}, {middleX, 2}},
                                 Edge{"bottom", {middleX, picture.height() - 1}, {middleX, picture.height() - 3}}}) {
            const QColor fill = picture.pixelColor(edge.inside);
            const QColor drawn = picture.pixelColor(edge.edge);
            EXPECT_TRUE(near(drawn, blended(hairline, fill)))
                << edge.name << " edge " << drawn.name().toStdString() << " over the fill "
                << fill.name().toStdString() << ", the hairline would give "
                << blended(hairline, fill).name().toStdString();
        }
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
