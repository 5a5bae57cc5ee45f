#pragma once

#include <QFile>
#include <QString>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace tarvel::test {

// Sets or clears the immutable flag of the file or folder at `path`: an immutable entry can be neither
// removed nor moved, whoever asks, the superuser included (whom permissions do not stop). Only the
// superuser may set it; false where it cannot be had (another user, a file system without it).
inline bool setImmutable(const QString &path, bool immutable) {
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    int flags = 0;
    bool set = ::ioctl(descriptor, FS_IOC_GETFLAGS, &flags) == 0;
    flags = immutable ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    set = set && ::ioctl(descriptor, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(descriptor);
    return set;
}

} // namespace tarvel::test
