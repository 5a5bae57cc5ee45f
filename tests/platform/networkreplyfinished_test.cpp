#include "platform/networkreplyfinished.h"

#include "platform/blockingwait.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>

using namespace tarvel;

namespace {

struct AbortOrder {
    bool abortReturned = false;
    bool waitEndedAfterAbort = false;
};

// Awaits the reply as its owner does (an exchange's time-out or cancellation aborts it), and deletes it as
// soon as the wait is over.
QCoro::Task<void> awaitThenDelete(std::unique_ptr<QNetworkReply> reply, AbortOrder *order) {
    co_await networkReplyFinished(reply.get());
    order->waitEndedAfterAbort = order->abortReturned;
}

} // namespace

// abort() emits `finished` before it returns and then goes on using the reply: a wait resumed from inside it
// let the owner delete the reply under it, and the application crashed.
TEST(NetworkReplyFinished, an_aborted_reply_ends_the_wait_only_once_the_abort_has_returned) {
    QTcpServer silent; // accepts and never answers
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    QNetworkAccessManager network;
    network.setProxy(QNetworkProxy::NoProxy);
    std::unique_ptr<QNetworkReply> reply(
        network.get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(silent.serverPort())))));
    QNetworkReply *const replyPointer = reply.get();
    AbortOrder order;
    QObject timeOut;
    QTimer::singleShot(0, &timeOut, [replyPointer, &order] {
        replyPointer->abort();
        order.abortReturned = true;
    });

    blockingWait(awaitThenDelete(std::move(reply), &order));

    EXPECT_TRUE(order.waitEndedAfterAbort);
}
