#pragma once

#include <QCoro/QCoroTask>

class QNetworkReply;

namespace tarvel {

// Resumes once `reply` has finished, with or without an error (an abort finishes it too); at once when it
// already has. Waits on the reply's own signal, so it needs nothing beyond Qt Network. On an actor's
// thread, that actor's stop ends the wait with CancellationError.
QCoro::Task<> networkReplyFinished(QNetworkReply *reply);

} // namespace tarvel
