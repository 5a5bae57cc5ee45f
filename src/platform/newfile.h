#pragma once

#include "platform/result.h"

#include <QByteArrayView>
#include <QtGlobal>

#include <atomic>
#include <sys/types.h>

namespace tarvel {

// A file just made for writing (DirectoryHandle::createFile), held by its descriptor. A failure says the
// system's own reason: a disk that filled part-way through a write of QFile's was told as "Unknown error",
// its short write taken for a failure without one. Move-only; closes the file when it goes.
class NewFile final {
public:
    NewFile() = default; // holds no file
    explicit NewFile(int descriptor)
        : m_descriptor(descriptor) {}
    ~NewFile();
    NewFile(NewFile &&other) noexcept;
    NewFile &operator=(NewFile &&other) noexcept;
    Q_DISABLE_COPY(NewFile)

    // Writes all of `bytes` at the end of what was written, or fails with the system's reason ("No space
    // left on device").
    VoidResult write(QByteArrayView bytes);
    // Closes the file: some file systems tell of a full disk only here.
    VoidResult close();

private:
    friend class NewFileTestSeam;

    int m_descriptor = -1;

    // Stands in for write(2) when set, so that a test can fill the disk (NewFileTestSeam).
    static std::atomic<ssize_t (*)(int descriptor, const void *bytes, size_t size)> s_write;
};

} // namespace tarvel
