#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

namespace tarvel {

// One posted notification: its name, the object that posted it (optional; null once that object is gone)
// and its userInfo.
struct Notification {
    QString name;
    QPointer<QObject> object;
    QVariantMap userInfo;

    bool operator==(const Notification &) const = default;
};

} // namespace tarvel
