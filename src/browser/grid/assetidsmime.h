#pragma once

#include "platform/uuid.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

class QMimeData;

namespace tarvel {

// The private drag format that carries grid assets inside the application: the UTF-8 JSON array of their
// ids as 36 upper-case characters, e.g. ["0F8B…","A1C2…"]. The grid writes it; the sidebar reads it.
struct AssetIDsMime final {
    AssetIDsMime() = delete;

    static inline const QString format = QStringLiteral("com.tarvel.asset-uuids");

    static QByteArray encode(const QList<Uuid> &ids);
    // None when the payload is not such an array or holds anything that is not an id.
    static std::optional<QList<Uuid>> decode(const QByteArray &payload);
    // The ids a drag carries; none when it carries no such payload.
    static std::optional<QList<Uuid>> read(const QMimeData *data);
};

} // namespace tarvel
