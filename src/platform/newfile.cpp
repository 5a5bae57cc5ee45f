/*
 * Owns one file descriptor, where -1 means no file, and calls the system directly so that errno
 * can be reported. A move leaves -1 behind, so only one object closes the descriptor. An error on
 * closing is reported by close() but dropped by the destructor.
 */
#include "platform/newfile.h"

#include <QString>

#include <cerrno>
#include <utility>

#include <unistd.h>

namespace tarvel {

std::atomic<ssize_t (*)(int, const void *, size_t)> NewFile::s_write = nullptr;

NewFile::~NewFile() {
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

NewFile::NewFile(NewFile &&other) noexcept
    : m_descriptor(std::exchange(other.m_descriptor, -1)) {}

NewFile &NewFile::operator=(NewFile &&other) noexcept {
    // Moving onto itself would otherwise close the descriptor and then keep its stale number.
    if (this != &other) {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
        m_descriptor = std::exchange(other.m_descriptor, -1);
    }
    return *this;
}

VoidResult NewFile::write(QByteArrayView bytes) {
    if (m_descriptor < 0)
        return VoidResult::failure(qt_error_string(EBADF));
    const auto standIn = s_write.load();
    const char *next = bytes.data();
    size_t left = size_t(bytes.size());
    while (left > 0) {
        const ssize_t written = standIn ? standIn(m_descriptor, next, left) : ::write(m_descriptor, next, left);
        // Interrupted before any byte was written, so the same bytes are tried again.
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return VoidResult::failure(qt_error_string(errno));
        // A short write is no failure yet: the next one says why the rest did not fit.
        if (written == 0)
            return VoidResult::failure(QStringLiteral("The disk took no more bytes"));
        // If 4 of 10 bytes were taken, the next pass offers the remaining 6.
        next += written;
        left -= size_t(written);
    }
    return success();
}

VoidResult NewFile::close() {
    if (m_descriptor < 0)
        return success();
    // The descriptor is gone whatever close says, also after EINTR.
    if (::close(std::exchange(m_descriptor, -1)) != 0 && errno != EINTR)
        return VoidResult::failure(qt_error_string(errno));
    return success();
}

} // namespace tarvel
