// A stream over a real loopback connection lets go of its socket in the thread's epoll set when it closes,
// also while another copy of the socket lives: a child process holds one between its fork and its exec.
// Closed before it left the set, the socket stayed watched (its removal by a closed number fails), reporting
// under a number the next descriptor opened may take.

#include "platform/tcpstream.h"
#include "support/descriptorleakcheck.h"
#include "support/loopbackconnect.h"
#include "support/waituntil.h"

#include <QTcpServer>

#include <algorithm>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tarvel;
using namespace tarvel::test;

namespace {

bool isWatched(ino_t inode) {
    const QList<DescriptorLeakCheck::EpollWatch> watches = DescriptorLeakCheck::epollWatches();
    return std::any_of(
        watches.cbegin(), watches.cend(),
        [inode](const DescriptorLeakCheck::EpollWatch &watch) { return watch.inode == inode; });
}

} // namespace

TEST(TcpStream, a_closed_stream_is_watched_no_more_while_a_copy_of_its_socket_lives) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    // Taken from the backlog here, as the capture bridge takes its connections.
    server.pauseAccepting();
    const int client = connectLoopbackWithoutWaiting(server.serverPort());
    ASSERT_GE(client, 0);
    int accepted = -1;
    ASSERT_TRUE(waitUntil([&] {
        accepted = ::accept4(int(server.socketDescriptor()), nullptr, nullptr, SOCK_CLOEXEC);
        return accepted >= 0;
    }));
    const int copy = ::dup(accepted);
    struct stat socket {};
    ASSERT_EQ(::fstat(copy, &socket), 0);

    TcpStream stream(accepted);
    ASSERT_TRUE(isWatched(socket.st_ino));
    stream.close();
    EXPECT_FALSE(isWatched(socket.st_ino));

    ::close(copy);
    ::close(client);
}
