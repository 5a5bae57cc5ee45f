#pragma once

#include "platform/json.h"

#include <QJsonObject>
#include <QString>

namespace tarvel {

// Where the capture bridge listens and with which token: written to "capture-bridge-runtime.json" each
// time the bridge starts listening, so that tools on this machine can find it. The file is the owner's
// alone, since it holds the token.
struct CaptureBridgeRuntimeInfo {
    bool enabled = false;
    qint64 port = 0;
    QString token;

    static QString fileName() { return QStringLiteral("capture-bridge-runtime.json"); }

    QJsonObject toJson() const;
    // All three members are required.
    static CaptureBridgeRuntimeInfo fromJson(const json::ObjectReader &reader);

    bool operator==(const CaptureBridgeRuntimeInfo &) const = default;
};

} // namespace tarvel
