#pragma once

#include <QFile>
#include <QString>

#include <optional>
#include <sys/stat.h>

// The permission bits of the file at `path` (such as 0600), or nothing when it cannot be examined.
inline std::optional<mode_t> fileMode(const QString &path) {
    struct stat info = {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return info.st_mode & 0777;
}
