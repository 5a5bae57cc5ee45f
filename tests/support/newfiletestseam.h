#pragma once

#include "platform/newfile.h"

#include <cerrno>

namespace tarvel {

// While one lives, the disk fills under every new file a library makes: a write takes half of what it is
// given, as a disk that fills part-way does, and one of a single byte fails with "No space left on device".
// Nothing reaches the disk: the files are not read back.
class NewFileTestSeam final {
public:
    NewFileTestSeam() { NewFile::s_write = &fillTheDisk; }
    ~NewFileTestSeam() { NewFile::s_write = nullptr; }
    NewFileTestSeam(const NewFileTestSeam &) = delete;
    NewFileTestSeam &operator=(const NewFileTestSeam &) = delete;

private:
    static ssize_t fillTheDisk(int, const void *, size_t size) {
        if (size > 1)
            return ssize_t(size / 2);
        errno = ENOSPC;
        return -1;
    }
};

} // namespace tarvel
