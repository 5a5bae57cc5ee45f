#pragma once

#include "platform/notification.h"
#include "platform/observerlist.h"

#include <QList>
#include <QWidget>

#include <functional>

namespace tarvel {

// The base of views that observe notifications: one place to register observers (setupObservers, run
// once when the view loads) and two ways to observe that tie each observer to the view's life. After the
// view is destroyed no notification reaches its handlers.
class TarvelViewController : public QWidget {
    Q_OBJECT
public:
    explicit TarvelViewController(QWidget *parent = nullptr);
    ~TarvelViewController() override;

    // Runs viewDidLoad once; showing the view does it too.
    void loadViewIfNeeded();
    bool isViewLoaded() const { return m_loaded; }

    // Handlers run on the main thread for every post of `name`, from any sender.
    void observe(const QString &name, std::function<void()> handler);
    void observeNotification(const QString &name, std::function<void(const Notification &)> handler);
    const QList<ObserverId> &notificationObservers() const { return m_observers; }

protected:
    // Calls setupObservers; subclasses that override it call this first.
    virtual void viewDidLoad();
    // Empty here; subclasses register their observers.
    virtual void setupObservers() {}

    void showEvent(QShowEvent *event) override;

private:
    QList<ObserverId> m_observers;
    bool m_loaded = false;
};

} // namespace tarvel
