/*
 * Filters the whole application's events and narrows them to key events at the first receiver in
 * one active window. A shortcut override goes to the probe, and the press or release that follows
 * goes to the handler, whose answer decides whether the event stops there. The two should agree on
 * a key, since an accepted override keeps the shortcut from firing even if the handler then
 * declines the press.
 */
#include "browser/preview/localkeymonitor.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace tarvel {

LocalKeyMonitor::LocalKeyMonitor(QWidget &window, Probe wouldTake, Handler handler, QObject *parent)
    : QObject(parent)
    , m_widget(&window)
    , m_wouldTake(std::move(wouldTake))
    , m_handler(std::move(handler)) {
    qApp->installEventFilter(this);
}

LocalKeyMonitor::~LocalKeyMonitor() { stop(); }

void LocalKeyMonitor::stop() {
    // Removing a filter twice does no harm, so the destructor may follow an earlier stop().
    // Clearing the widget makes isWatching refuse whatever still arrives.
    qApp->removeEventFilter(this);
    m_widget = nullptr;
}

bool LocalKeyMonitor::isEditingText(const QWidget &window) {
    const QWidget *focus = window.window()->focusWidget();
    if (!focus)
        return false;
    if (const auto *line = qobject_cast<const QLineEdit *>(focus))
        return !line->isReadOnly();
    if (const auto *text = qobject_cast<const QTextEdit *>(focus))
        return !text->isReadOnly();
    if (const auto *plain = qobject_cast<const QPlainTextEdit *>(focus))
        return !plain->isReadOnly();
    if (const auto *combo = qobject_cast<const QComboBox *>(focus))
        return combo->isEditable();
    // A spin box counts as editing even when it is read-only, unlike the text widgets above.
    return qobject_cast<const QAbstractSpinBox *>(focus) != nullptr;
}

bool LocalKeyMonitor::isWatching(QObject *receiver) const {
    // A key event travels from the focus widget up to its window; only its first stop counts, so
    // each key is offered once.
    auto *widget = qobject_cast<QWidget *>(receiver);
    if (!widget || !m_widget || widget->window() != m_widget->window())
        return false;
    if (QApplication::activeWindow() != m_widget->window())
        return false;
    QWidget *focus = m_widget->window()->focusWidget();
    // With no focus widget the window itself is the first receiver.
    return widget == (focus ? focus : m_widget->window()) && !isEditingText(*m_widget);
}

bool LocalKeyMonitor::eventFilter(QObject *watched, QEvent *event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride)
        return false;
    if (!isWatching(watched))
        return false;
    const auto &key = static_cast<const QKeyEvent &>(*event);
    if (type == QEvent::ShortcutOverride) {
        // Left unaccepted, the override lets a matching shortcut fire as usual.
        if (!m_wouldTake(key))
            return false;
        event->accept(); // the press comes to us, not to a menu shortcut
        return true;
    }
    // The handler may call stop(), so no member is used after it returns.
    return m_handler(type == QEvent::KeyPress ? Phase::press : Phase::release, key);
}

} // namespace tarvel
