/*
 * Implements a blocking IPv4 loopback client and the helper that runs such clients beside a live
 * Qt event loop. The calls block their thread, so they belong inside work given to runOnThreads(),
 * whose caller keeps processing events meanwhile.
 */
#include "loopbackclient.h"

#include <QCoreApplication>

#include <atomic>
#include <cerrno>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace tarvel::test {

LoopbackClient::LoopbackClient(quint16 port) {
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    const timeval limit{10, 0};
    ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // On failure m_socket keeps its -1, which isConnected() and the destructor rely on.
    if (::connect(socket, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0)
        m_socket = socket;
    else
        ::close(socket);
}

LoopbackClient::~LoopbackClient() {
    if (m_socket >= 0)
        ::close(m_socket);
}

bool LoopbackClient::send(QByteArrayView bytes) {
    for (qsizetype sent = 0; sent < bytes.size();) {
        // A send may take only part of the bytes, so the loop resumes at `sent`. MSG_NOSIGNAL
        // makes a closed peer an error return instead of a SIGPIPE that would end the test
        // process.
        const ssize_t written =
            ::send(m_socket, bytes.data() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        sent += written;
    }
    return true;
}

void LoopbackClient::finishSending() {
    ::shutdown(m_socket, SHUT_WR);
}

LoopbackClient::Received LoopbackClient::receiveAll() {
    Received received;
    char buffer[16384];
    while (true) {
        const ssize_t count = ::recv(m_socket, buffer, sizeof buffer, 0);
        if (count > 0) {
            received.bytes.append(buffer, count);
            continue;
        }
        if (count < 0 && errno == EINTR)
            continue;
        // Zero is the peer's orderly end of stream; a reset or an expired time limit gives -1.
        // Bytes received before either are kept.
        received.endedCleanly = count == 0;
        return received;
    }
}

void runOnThreads(const std::vector<std::function<void()>> &work) {
    std::atomic<size_t> finished = 0;
    std::vector<std::thread> threads;
    for (const std::function<void()> &piece : work)
        threads.emplace_back([&finished, &piece] {
            piece();
            // Counted last, so the joins below find the work already done.
            ++finished;
        });
    while (finished < work.size())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    for (std::thread &thread : threads)
        thread.join();
}

} // namespace tarvel::test
