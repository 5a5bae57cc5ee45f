/*
 * Forwards posting, observing and removal to one ObserverList, with the notification's name as the
 * topic, so a post reaches the observers whose registered name is equal to it.
 */
#include "platform/notificationcenter.h"

namespace tarvel {

NotificationCenter &NotificationCenter::defaultCenter() {
    static NotificationCenter center;
    return center;
}

void NotificationCenter::post(const QString &name, QObject *object, const QVariantMap &userInfo) {
    m_observers.notify(Notification{name, object, userInfo}, name);
}

ObserverId NotificationCenter::observe(const QString &name, QObject *owner, Callback callback) {
    return m_observers.add(owner, std::move(callback), name);
}

void NotificationCenter::removeObserver(ObserverId id) {
    m_observers.remove(id);
}

} // namespace tarvel
