#pragma once

#include <QString>

#include <optional>

namespace tarvel {

// The absolute path of the file an asset's stored relative `filePath` names inside `assetsFolder`.
// A stored path (or a typed name) is outside text: a damaged or hostile database must never make
// us read, rename or delete a file elsewhere, so an empty or absolute path, one holding a NUL, or
// one that climbs out of the folder with ".." resolves to nothing.
std::optional<QString> assetFileInFolder(const QString &assetsFolder, const QString &filePath);

} // namespace tarvel
