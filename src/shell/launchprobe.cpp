#include "shell/launchprobe.h"

#include <QCoreApplication>
#include <QEvent>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace tarvel {

LaunchProbe::LaunchProbe(QWidget *window, PaintedContent content, QObject *parent)
    : QObject(parent)
    , m_window(window)
    , m_content(std::move(content)) {
    // Every widget of the window paints on its own: the probe sees them all.
    QCoreApplication::instance()->installEventFilter(this);
}

LaunchProbe::~LaunchProbe() { QCoreApplication::instance()->removeEventFilter(this); }

void LaunchProbe::initialLibraryResolved(bool opened) {
    m_libraryOpened = opened;
    if (!opened && m_firstPaintReported)
        finish();
}

bool LaunchProbe::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() != QEvent::Paint || !m_window)
        return false;
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget || widget->window() != m_window)
        return false;
    if (!m_painted) {
        m_painted = true;
        reportAfterPass(Milestone::firstPaint);
    }
    // The grid lays assets out only once a library is open.
    if (!m_gridShown && m_content.isLaidOutGrid && m_content.isLaidOutGrid(*widget)) {
        m_gridShown = true;
        reportAfterPass(Milestone::gridShown);
    }
    if (!m_thumbnailShown && m_content.isThumbnail && m_content.isThumbnail(*widget)) {
        m_thumbnailShown = true;
        reportAfterPass(Milestone::thumbnailsShown);
    }
    return false;
}

void LaunchProbe::reportAfterPass(Milestone milestone) {
    QTimer::singleShot(0, this, [this, milestone] {
        waitUntilOnScreen();
        const char *line = milestone == Milestone::firstPaint ? "first paint"
                           : milestone == Milestone::gridShown ? "grid shown"
                                                               : "thumbnails shown";
        std::fputs(line, stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
        if (milestone == Milestone::firstPaint)
            m_firstPaintReported = true;
        // With no library the first paint is all there is to see.
        if ((milestone == Milestone::firstPaint && m_libraryOpened == false) || milestone == Milestone::thumbnailsShown)
            finish();
    });
}

void LaunchProbe::waitUntilOnScreen() const {
    // Reading a pixel of the window back from the display server is a round trip: the server answers it only
    // after it has drawn the images flushed before it, the pass's among them.
    if (m_window && m_window->screen())
        (void)m_window->screen()->grabWindow(m_window->winId(), 0, 0, 1, 1);
}

void LaunchProbe::finish() {
    QCoreApplication::instance()->removeEventFilter(this);
    if (m_window)
        m_window->close();
}

} // namespace tarvel
