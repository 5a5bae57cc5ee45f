/*
 * Converts the runtime record to JSON and back under the same three keys, so a key renamed in one
 * direction must be renamed in the other.
 */
#include "services/capturebridgeruntimeinfo.h"

namespace tarvel {

QJsonObject CaptureBridgeRuntimeInfo::toJson() const {
    json::ObjectWriter writer;
    writer.set(QStringLiteral("enabled"), enabled);
    writer.set(QStringLiteral("port"), port);
    writer.set(QStringLiteral("token"), token);
    return writer.object();
}

CaptureBridgeRuntimeInfo CaptureBridgeRuntimeInfo::fromJson(const json::ObjectReader &reader) {
    CaptureBridgeRuntimeInfo info;
    info.enabled = reader.boolean(QStringLiteral("enabled"));
    // Can be 0, with an empty token: a failed start writes that.
    info.port = reader.integer(QStringLiteral("port"));
    info.token = reader.string(QStringLiteral("token"));
    return info;
}

} // namespace tarvel
