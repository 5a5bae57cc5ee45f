#pragma once

#include <QtGlobal>

#include <cerrno>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tarvel::test {

// A socket to `port` on the loopback address, not blocking, its connection on its way (a peer that does not
// wait for it, as a crowd reconnecting does); -1 when none could be started.
inline int connectLoopbackWithoutWaiting(quint16 port) {
    const int descriptor = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(descriptor, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0 ||
        errno == EINPROGRESS)
        return descriptor;
    ::close(descriptor);
    return -1;
}

} // namespace tarvel::test
