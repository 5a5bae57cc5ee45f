#pragma once

#include "platform/cancellationtoken.h"

#include <QObject>

#include <coroutine>
#include <functional>
#include <optional>

namespace tarvel {

// Which actor's thread runs the caller, told by that actor's stop token. A wait that may last for ever (a
// sleep, a future, a network reply) watches it: when the actor stops, the wait ends with
// CancellationError on the actor's thread, before the thread quits, so the coroutines awaiting it unwind
// and free their frames. Abandoned instead, a coroutine's frame and those of everything it awaits stayed
// allocated for good, as QCoro frees a suspended coroutine only when it ends.

// Called once on an actor's thread as it starts.
void enterActorThread(CancellationToken stopToken);

// The stop token of the actor whose thread calls; nothing on any other thread.
std::optional<CancellationToken> currentActorStopToken();

// The watch an awaiter keeps on the stop of the actor whose thread made it; it sees nothing on any other
// thread. Use: await_ready() is true once stopped(); await_suspend() calls resumeOnStop(); await_resume()
// throws CancellationError when stopped() and what it waited for has not come.
class ActorStopWatch final {
public:
    ActorStopWatch();

    bool stopped() const;
    // Posts `resume` to `context`'s thread when the actor stops.
    void resumeOnStop(QObject *context, std::function<void()> resume);

private:
    std::optional<CancellationToken> m_stopToken;
    CancellationToken::Registration m_registration;
};

// Resumes `waiting` on the first call only: for a wait that several wake-ups can end, all delivered on the
// waiting thread.
std::function<void()> resumeOnce(std::coroutine_handle<> waiting);

} // namespace tarvel
