#pragma once

#include "platform/newfile.h"

#include <QFileInfo>
#include <QString>

#include <atomic>
#include <cerrno>

#include <unistd.h>

namespace tarvel {

// While one lives, the disk fills under every new file a library makes, or under its thumbnails alone: a
// write takes half of what it is given, as a disk that fills part-way does, and one of a single byte fails
// with "No space left on device". Nothing of the files it fills reaches the disk: they are not read back.
class NewFileTestSeam final {
public:
    enum class Files { all, thumbnails };

    explicit NewFileTestSeam(Files files = Files::all) {
        s_files = files;
        NewFile::s_write = &fillTheDisk;
    }
    ~NewFileTestSeam() { NewFile::s_write = nullptr; }
    NewFileTestSeam(const NewFileTestSeam &) = delete;
    NewFileTestSeam &operator=(const NewFileTestSeam &) = delete;

private:
    static ssize_t fillTheDisk(int descriptor, const void *bytes, size_t size) {
        if (s_files == Files::thumbnails && !isThumbnail(descriptor))
            return ::write(descriptor, bytes, size);
        if (size > 1)
            return ssize_t(size / 2);
        errno = ENOSPC;
        return -1;
    }

    // Whether the file open as `descriptor` lies in a library's thumbnails folder, as the system names it.
    static bool isThumbnail(int descriptor) {
        const QString path = QFileInfo(QStringLiteral("/proc/self/fd/%1").arg(descriptor)).symLinkTarget();
        return path.contains(QStringLiteral("/Library/Thumbnails/"));
    }

    static inline std::atomic<Files> s_files = Files::all;
};

} // namespace tarvel
