/*
 * Keeps an actor's stop token in a thread-local slot that enterActorThread() fills; each
 * ActorStopWatch copies it when constructed, so one made on a thread without a token never reports
 * a stop.
 */
#include "platform/actorthread.h"

#include <memory>
#include <utility>

namespace tarvel {

namespace {

thread_local std::optional<CancellationToken> actorStopToken;

} // namespace

void enterActorThread(CancellationToken stopToken) {
    actorStopToken = std::move(stopToken);
}

std::optional<CancellationToken> currentActorStopToken() {
    return actorStopToken;
}

ActorStopWatch::ActorStopWatch()
    : m_stopToken(currentActorStopToken()) {
}

bool ActorStopWatch::stopped() const {
    return m_stopToken && m_stopToken->isCancelled();
}

void ActorStopWatch::resumeOnStop(QObject *context, std::function<void()> resume) {
    if (m_stopToken)
        m_registration = m_stopToken->onCancel(context, std::move(resume));
}

std::function<void()> resumeOnce(std::coroutine_handle<> waiting) {
    return [waiting, resumed = std::make_shared<bool>(false)] {
        // Copies of this function share the flag, set before resume() because the coroutine may
        // end there, leaving its handle dangling.
        if (!std::exchange(*resumed, true))
            waiting.resume();
    };
}

} // namespace tarvel
