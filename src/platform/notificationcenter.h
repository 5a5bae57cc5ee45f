#pragma once

#include "platform/notification.h"
#include "platform/observerlist.h"

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>

namespace tarvel {

// Broadcasts named notifications to observers that registered for the name.
//
// Each observer has an owner QObject: the callback runs on the owner's thread — at once when posted on that
// thread, queued when posted from another — and is removed when the owner is destroyed, so no callback
// reaches a destroyed observer. removeObserver() removes one earlier. Posting and observing are thread-safe.
//
// The application posts through defaultCenter(); tests and components that want isolation make their own.
class NotificationCenter final {
public:
    using Callback = std::function<void(const Notification &)>;

    NotificationCenter() = default;
    Q_DISABLE_COPY_MOVE(NotificationCenter)

    static NotificationCenter &defaultCenter();

    void post(const QString &name, QObject *object = nullptr, const QVariantMap &userInfo = {});

    ObserverId observe(const QString &name, QObject *owner, Callback callback);
    void removeObserver(ObserverId id);

private:
    ObserverList<Notification> m_observers; // topic: the notification name
};

} // namespace tarvel
