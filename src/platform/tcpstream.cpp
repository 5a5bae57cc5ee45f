/*
 * Drives one connected socket without blocking, woken when its descriptor turns readable or
 * writable. Arrivals pass through the thread's shared buffer straight into a signal. Writes are
 * tried at once, and what the socket does not take stays queued until it is writable again. The
 * flags set on the way decide, in updateWatch, what is waited for.
 */
#include "platform/tcpstream.h"

#include "platform/descriptornotifier.h"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

namespace tarvel {

namespace {

constexpr qsizetype chunkSize = 65536;
// A peer that sends without pause would otherwise keep the thread on its connection alone.
constexpr int chunksPerWakeUp = 16;

bool wouldBlock(int error) {
    return error == EAGAIN || error == EWOULDBLOCK;
}

// One buffer for every stream of a thread rather than one each: a server may hold thousands of streams,
// idle ones among them, and each arrival is handed out before the next receive on that thread.
QByteArray &receiveBuffer() {
    thread_local QByteArray buffer(chunkSize, Qt::Uninitialized);
    return buffer;
}

} // namespace

TcpStream::TcpStream(qintptr descriptor, QObject *parent)
    : QObject(parent)
    , m_descriptor(int(descriptor)) {
    ::fcntl(m_descriptor, F_SETFL, ::fcntl(m_descriptor, F_GETFL) | O_NONBLOCK);
    m_notifier = new DescriptorNotifier(m_descriptor, this);
    connect(m_notifier, &DescriptorNotifier::readable, this, &TcpStream::readArrived);
    connect(m_notifier, &DescriptorNotifier::writable, this, &TcpStream::writePending);
    updateWatch();
}

TcpStream::~TcpStream() {
    close();
}

bool TcpStream::hasUnreadBytes() const {
    int count = 0;
    return m_descriptor >= 0 && ::ioctl(m_descriptor, FIONREAD, &count) == 0 && count > 0;
}

void TcpStream::setReading(bool reading) {
    m_reading = reading;
    updateWatch();
}

void TcpStream::readArrived() {
    // Checked again before each receive, as a slot of `received` may turn reading off or close the
    // stream. It must not delete the stream, whose members are read here next.
    for (int i = 0; i < chunksPerWakeUp && m_reading && !m_peerFinished && !m_failed && m_descriptor >= 0;
         ++i) {
        QByteArray &buffer = receiveBuffer();
        // A limit of 1000 receives at most 1000 bytes; one of 100000 is cut to the buffer's 65536.
        const qsizetype most = m_arrivalLimit > 0 ? std::min(m_arrivalLimit, buffer.size()) : buffer.size();
        const ssize_t count = ::recv(m_descriptor, buffer.data(), size_t(most), 0);
        if (count > 0) {
            emit received(QByteArrayView(buffer.constData(), count));
            continue;
        }
        if (count == 0) {
            m_peerFinished = true;
            // A socket at its end of stream stays readable, so a watch left on would wake the
            // thread again and again.
            updateWatch();
            emit peerFinished();
            return;
        }
        if (errno == EINTR)
            continue;
        if (!wouldBlock(errno))
            fail(errno);
        return;
    }
}

void TcpStream::write(QByteArrayView bytes) {
    if (m_descriptor < 0 || m_failed || m_finishWriting)
        return;
    m_pending.append(bytes);
    writePending();
}

void TcpStream::finishWriting() {
    if (m_finishWriting)
        return;
    m_finishWriting = true;
    writePending();
}

void TcpStream::writePending() {
    if (m_descriptor < 0 || m_failed)
        return;
    while (m_pendingSent < m_pending.size()) {
        // A send may take only part: of 100 bytes with 60 taken, the next pass offers the last 40.
        // MSG_NOSIGNAL turns a vanished peer into an error instead of a SIGPIPE, which by default
        // ends the process.
        const ssize_t count = ::send(m_descriptor, m_pending.constData() + m_pendingSent,
                                     size_t(m_pending.size() - m_pendingSent), MSG_NOSIGNAL);
        if (count >= 0) {
            m_pendingSent += count;
            continue;
        }
        if (errno == EINTR)
            continue;
        if (!wouldBlock(errno))
            fail(errno);
        updateWatch();
        return;
    }
    m_pending.clear();
    m_pendingSent = 0;
    // Reached only with the queue empty, as nothing can be sent after SHUT_WR.
    if (m_finishWriting && !m_writeShutDown) {
        m_writeShutDown = true;
        ::shutdown(m_descriptor, SHUT_WR);
        // Reported from the event loop, never from inside the caller's own write.
        QMetaObject::invokeMethod(
            this, [this] { emit writeFinished(); }, Qt::QueuedConnection);
    }
    updateWatch();
}

void TcpStream::fail(int error) {
    m_failed = true;
    updateWatch();
    QMetaObject::invokeMethod(
        this, [this, text = qt_error_string(error)] { emit failed(text); }, Qt::QueuedConnection);
}

void TcpStream::updateWatch() {
    const bool open = m_descriptor >= 0 && !m_failed;
    // Writability is watched only while bytes are queued: an idle socket is nearly always writable
    // and would keep waking the thread.
    m_notifier->setWatched(open && m_reading && !m_peerFinished, open && m_pendingSent < m_pending.size());
}

void TcpStream::close() {
    // With -1 here later reads and writes return early, and cannot touch a number the system has
    // given to another descriptor.
    m_descriptor = -1;
    m_notifier->closeDescriptor();
}

} // namespace tarvel
