#include "shell/firstpaintwatch.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

#include <utility>

namespace tarvel {

void FirstPaintWatch::afterFirstPaint(QWidget &window, std::function<void()> work) {
    new FirstPaintWatch(window, std::move(work)); // owned by the window, deletes itself once done
}

FirstPaintWatch::FirstPaintWatch(QWidget &window, std::function<void()> work)
    : QObject(&window)
    , m_window(&window)
    , m_work(std::move(work)) {
    // Every widget of the window paints on its own: the first of them to paint is the first paint.
    QCoreApplication::instance()->installEventFilter(this);
    m_latest.setSingleShot(true);
    connect(&m_latest, &QTimer::timeout, this, &FirstPaintWatch::runSoon);
    m_latest.start(latestMilliseconds);
}

FirstPaintWatch::~FirstPaintWatch() { QCoreApplication::instance()->removeEventFilter(this); }

bool FirstPaintWatch::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::Paint && watched->isWidgetType() && m_window &&
        static_cast<QWidget *>(watched)->window() == m_window)
        runSoon();
    return false;
}

void FirstPaintWatch::runSoon() {
    QCoreApplication::instance()->removeEventFilter(this);
    m_latest.stop();
    if (!m_work)
        return;
    QCoreApplication::postEvent(this, new QEvent(QEvent::User), Qt::LowEventPriority);
}

void FirstPaintWatch::customEvent(QEvent *event) {
    if (event->type() != QEvent::User || !m_work)
        return;
    std::exchange(m_work, nullptr)();
    deleteLater();
}

} // namespace tarvel
