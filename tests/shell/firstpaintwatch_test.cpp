// Work held back until a window's first frame is on screen.

#include "shell/firstpaintwatch.h"

#include "support/waituntil.h"

#include <QCoreApplication>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

namespace tarvel::test {
namespace {

// Shown, the window paints, and the work runs after that paint; before it was shown, nothing ran.
TEST(FirstPaintWatch, runs_the_work_once_after_the_window_first_paints) {
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("Content")));
    int runs = 0;
    bool paintedBefore = false;
    FirstPaintWatch::afterFirstPaint(window, [&] {
        ++runs;
        paintedBefore = window.isVisible();
    });
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 0) << "nothing painted yet";

    window.resize(300, 200);
    window.show();
    ASSERT_TRUE(waitUntil([&] { return runs > 0; }));
    EXPECT_TRUE(paintedBefore);
    window.update();
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 1) << "later paints run nothing";
}

// Work queued by others at the first paint (a launch probe's report) runs before the held-back work, even
// when the watch sees the paint first.
TEST(FirstPaintWatch, the_work_runs_after_what_others_queued_at_the_first_paint) {
    class PaintReport final : public QObject {
    public:
        explicit PaintReport(QStringList &order) : m_order(order) {}
        bool eventFilter(QObject *watched, QEvent *event) override {
            if (event->type() == QEvent::Paint && watched->isWidgetType() && !m_queued) {
                m_queued = true;
                QTimer::singleShot(0, this, [this] { m_order << QStringLiteral("report"); });
            }
            return false;
        }

    private:
        QStringList &m_order;
        bool m_queued = false;
    };
    QStringList order;
    PaintReport report(order);
    QCoreApplication::instance()->installEventFilter(&report); // before the watch: it sees events after it
    QWidget window;
    FirstPaintWatch::afterFirstPaint(window, [&order] { order << QStringLiteral("work"); });
    window.resize(300, 200);
    window.show();
    ASSERT_TRUE(waitUntil([&order] { return order.size() == 2; }));
    QCoreApplication::instance()->removeEventFilter(&report);
    EXPECT_EQ(order, (QStringList{QStringLiteral("report"), QStringLiteral("work")}));
}

// A window that never paints (never shown) still gets its work done, later.
TEST(FirstPaintWatch, a_window_that_never_paints_still_runs_the_work) {
    QWidget window;
    bool ran = false;
    FirstPaintWatch::afterFirstPaint(window, [&ran] { ran = true; });
    EXPECT_TRUE(waitUntil([&ran] { return ran; }));
}

} // namespace
} // namespace tarvel::test
