/*
 * Runs a view's setup once, on its first show or at an earlier call, and gathers the ids of the
 * observers registered through it so that the destructor can remove them.
 */
#include "design/tarvelviewcontroller.h"

#include "platform/notificationcenter.h"

namespace tarvel {

TarvelViewController::TarvelViewController(QWidget *parent)
    : QWidget(parent) {
    resize(400, 400);
}

TarvelViewController::~TarvelViewController() {
    for (ObserverId id : std::as_const(m_observers))
        NotificationCenter::defaultCenter().removeObserver(id);
}

void TarvelViewController::loadViewIfNeeded() {
    if (m_loaded)
        return;
    // Set before viewDidLoad, so that a nested call, such as a show from inside it, returns at
    // once instead of registering the observers twice.
    m_loaded = true;
    viewDidLoad();
}

void TarvelViewController::viewDidLoad() {
    setupObservers();
}

void TarvelViewController::showEvent(QShowEvent *event) {
    loadViewIfNeeded();
    QWidget::showEvent(event);
}

void TarvelViewController::observe(const QString &name, std::function<void()> handler) {
    m_observers << NotificationCenter::defaultCenter().observe(
        name, this, [handler = std::move(handler)](const Notification &) { handler(); });
}

void TarvelViewController::observeNotification(const QString &name,
                                               std::function<void(const Notification &)> handler) {
    m_observers << NotificationCenter::defaultCenter().observe(name, this, std::move(handler));
}

} // namespace tarvel
