#include "shell/launchprobe.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace tarvel {

LaunchProbe::LaunchProbe(QWidget *window, QObject *parent)
    : QObject(parent)
    , m_window(window) {
    // Every widget of the window paints on its own; the first of them to paint is the first paint.
    QCoreApplication::instance()->installEventFilter(this);
}

LaunchProbe::~LaunchProbe() { QCoreApplication::instance()->removeEventFilter(this); }

void LaunchProbe::initialLibraryResolved() {
    m_resolved = true;
    // What the library changed is painted on the next pass; ask for one in case nothing changed.
    if (m_window)
        m_window->update();
}

bool LaunchProbe::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() != QEvent::Paint || m_reportPending || !m_window)
        return false;
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget || widget->window() != m_window)
        return false;
    // Reported once the painting pass (and the flush to the screen that ends it) is done.
    if (!m_painted) {
        m_reportPending = true;
        QTimer::singleShot(0, this, [this] {
            m_reportPending = false;
            m_painted = true;
            report("first paint");
            if (m_resolved && m_window)
                m_window->update();
        });
    } else if (m_resolved) {
        m_reportPending = true;
        QTimer::singleShot(0, this, [this] {
            report("library shown");
            QCoreApplication::instance()->removeEventFilter(this);
            if (m_window)
                m_window->close();
        });
    }
    return false;
}

void LaunchProbe::report(const char *line) {
    std::fputs(line, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace tarvel
