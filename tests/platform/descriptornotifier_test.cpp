// Descriptor notifiers among many ready descriptors: each has its turn before any has a second, and work
// queued to the thread comes between their turns rather than after them all, as a server's thread among
// thousands of busy connections needs.

#include "platform/descriptornotifier.h"
#include "support/waituntil.h"

#include <QMetaObject>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

using namespace tarvel;
using namespace tarvel::test;

namespace {

// Both ends of a connected pair of sockets, closed with it.
struct SocketPair {
    SocketPair() { ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, ends.data()); }
    ~SocketPair() {
        ::close(ends[0]);
        ::close(ends[1]);
    }
    Q_DISABLE_COPY_MOVE(SocketPair)
    std::array<int, 2> ends{-1, -1};
};

} // namespace

// A hundred descriptors stay readable (nothing reads them): the first turn of the last of them comes before
// any other has a second, and a call queued at the very first turn runs before the last has had its first.
TEST(DescriptorNotifier, every_ready_descriptor_has_its_turn_and_queued_work_comes_between_turns) {
    constexpr int count = 100;
    std::vector<std::unique_ptr<SocketPair>> pairs;
    std::vector<std::unique_ptr<DescriptorNotifier>> notifiers;
    std::vector<int> turns(count, 0);
    int mostTurnsAtALastFirstTurn = 0;
    int firstTurnsBeforeQueuedCall = -1;
    int firstTurns = 0;
    QObject context;
    for (int i = 0; i < count; ++i) {
        pairs.push_back(std::make_unique<SocketPair>());
        ASSERT_EQ(::write(pairs.back()->ends[1], "x", 1), 1);
        notifiers.push_back(std::make_unique<DescriptorNotifier>(pairs.back()->ends[0]));
        notifiers.back()->setWatched(true, false);
        QObject::connect(notifiers.back().get(), &DescriptorNotifier::readable, &context, [&, i] {
            if (turns[size_t(i)]++ > 0)
                return;
            if (++firstTurns == 1) {
                QMetaObject::invokeMethod(
                    &context, [&] { firstTurnsBeforeQueuedCall = firstTurns; }, Qt::QueuedConnection);
            }
            if (firstTurns == count)
                mostTurnsAtALastFirstTurn = *std::max_element(turns.cbegin(), turns.cend());
        });
    }
    ASSERT_TRUE(waitUntil([&] { return firstTurns == count && firstTurnsBeforeQueuedCall >= 0; }));
    EXPECT_EQ(mostTurnsAtALastFirstTurn, 1);
    EXPECT_LT(firstTurnsBeforeQueuedCall, count);
}
