/*
 * Polls a newly launched server's health address until it answers, the time runs out or the start
 * is given up, which leaves as a CancellationError.
 */
#include "services/serverreadiness.h"

#include "platform/cancellationerror.h"
#include "platform/clock.h"
#include "services/loopbackhttp.h"

namespace tarvel {

namespace {

constexpr std::chrono::milliseconds firstPause{2000};
constexpr std::chrono::milliseconds probeTimeout{2000};
constexpr std::chrono::milliseconds pauseBetweenProbes{1000};

} // namespace

QCoro::Task<Readiness> waitUntilServerAnswers(Clock &clock, int port, std::chrono::milliseconds timeout,
                                              std::function<void()> throwIfStale,
                                              std::function<bool()> isProcessRunning,
                                              CancellationToken token) {
    throwIfStale();
    co_await clock.sleep(firstPause, token);
    throwIfStale();
    // Taken after the first pause, so the timeout does not include those 2 s. It is checked only
    // between probes, so a wait can overrun it by the last probe and pause.
    const QDateTime start = clock.now();
    const QUrl health = LoopbackHttp::url(port, QStringLiteral("/health"));
    while (start.msecsTo(clock.now()) < timeout.count()) {
        throwIfStale();
        if (!isProcessRunning())
            throw CancellationError();
        const HttpReply reply = co_await LoopbackHttp::get(health, clock, probeTimeout, token);
        // Without this a cancelled probe would pass for a failed one and be tried again.
        if (reply.cancelled)
            throw CancellationError();
        if (reply.status == 200)
            co_return Readiness::ready;
        throwIfStale();
        co_await clock.sleep(pauseBetweenProbes, token);
    }
    co_return Readiness::timedOut;
}

} // namespace tarvel
