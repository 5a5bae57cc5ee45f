#include "platform/networkreplyfinished.h"

#include <QCoro/QCoroSignal>
#include <QNetworkReply>

namespace tarvel {

QCoro::Task<> networkReplyFinished(QNetworkReply *reply) {
    if (!reply->isFinished())
        co_await qCoro(reply, &QNetworkReply::finished);
}

} // namespace tarvel
