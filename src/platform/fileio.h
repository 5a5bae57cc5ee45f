#pragma once

#include "platform/result.h"

#include <QByteArray>
#include <QFileDevice>
#include <QList>
#include <QString>

#include <optional>

namespace tarvel::fileio {

// Read and write for the owner only: settings and files that hold a token.
inline constexpr QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Replaces the file at `path` with `data` atomically: the bytes go to a temporary file beside it that
// is renamed over the target only when everything was written, so a failure leaves the previous file
// exactly as it was. With `permissions` the new file gets that mode before any byte is written;
// without, an existing file keeps its mode and a new one gets the default. The folder must exist.
VoidResult writeFileAtomically(const QString &path, const QByteArray &data,
                               std::optional<QFileDevice::Permissions> permissions = std::nullopt);
// The same for a file made of `pieces`, written one after another, so large texts need not be joined first.
VoidResult writeFileAtomically(const QString &path, const QList<QByteArray> &pieces,
                               std::optional<QFileDevice::Permissions> permissions = std::nullopt);

// Asks the system to put the folder's entries on the disk, so a file just renamed into it keeps its name
// after a power cut; as for the file itself when written, a folder that cannot be synced is left as it is.
void syncFolder(const QString &path);

// The whole content of the file at `path`, refused when it is longer than `maxSize` bytes so that a
// damaged or hostile file cannot exhaust memory. A missing file is an error here.
Result<QByteArray> readFile(const QString &path, qint64 maxSize);

// As readFile, but a missing file is a success without content (a first run, not a fault).
Result<std::optional<QByteArray>> readFileIfExists(const QString &path, qint64 maxSize);

} // namespace tarvel::fileio
