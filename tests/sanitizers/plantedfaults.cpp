// Faults of our own planted where a sanitizer suppression could hide one: each case makes one data race or
// one leak in the shape that an entry of scripts/sanitizers once matched, and the sanitizer must report it.
// The races are planted too where one of the program's own marks for ThreadSanitizer (the hand-offs of
// platform/threadhandoff.h, the future's holders of platform/futureresultsunderthreadsanitizer.cpp) could
// order more than Qt does, which hides a race as a suppression would.
// scripts/sanitizers/selftest runs every case in the sanitizer runs and fails when the tool stays silent.
//
// Run as `sanitizer-self-test <case>`; every case ends normally unless the tool ends it, so only the tool's
// report tells.

#include "sanitizers/plantedfaults.h"

#include "platform/completion.h"
#include "platform/threadhandoff.h"

#include <QCoro/QCoroTask>
#include <QTimer>

#include <cstdio>
#include <limits>
#include <map>
#include <string>

namespace plantedfaults {

int planted = 0;
std::atomic<bool> callerLetGo = false;

UnorderedReader::UnorderedReader()
    : m_thread([this] {
          while (!m_stop.load(std::memory_order_relaxed)) {
              m_sum.fetch_add(planted, std::memory_order_relaxed);
              std::this_thread::yield();
          }
      }) {}

UnorderedReader::~UnorderedReader() {
    // Told to stop without ordering: the stop orders nothing the tool can see.
    m_stop.store(true, std::memory_order_relaxed);
    m_thread.join();
}

void runUntil(const std::function<bool()> &done) {
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
}

} // namespace plantedfaults

namespace {

using namespace plantedfaults;

// A list shared with another thread, which let go of its copy after writing the planted variable while
// a third still holds one: the owner's list is still shared, so nothing its holders did is ordered before
// the owner's next steps.
void listStillShared() {
    QList<int> list{1, 2, 3};
    QList<int> keptCopy = list;
    std::atomic<bool> letGo = false;
    std::thread holder([copy = list, &letGo]() mutable {
        planted = copy.size();
        copy = {};
        letGo.store(true, std::memory_order_relaxed);
    });
    while (!letGo.load(std::memory_order_relaxed))
        std::this_thread::yield();
    tarvel::markSoleHolder(list);
    std::printf("%d\n", planted);
    holder.join();
}

// A call handed to a pool thread writes the planted variable, and the thread that handed it over reads it
// once the call has ended, ordered only by the pool's wait, which the tool cannot see: the copy of the call
// that the hand-off moved into Qt, destroyed on this thread after that, must order nothing.
void raceReadByTheStartingThread() {
    tarvel::handOver(
        [](auto call) {
            QThreadPool::globalInstance()->start(std::move(call));
            QThreadPool::globalInstance()->waitForDone();
        },
        [] { planted = 5; });
    std::printf("%d\n", planted);
}

// Results destroyed by their last holder after a holder of the future's state alone (a QFuture<void> made
// from it) read what their destructor writes, saw the future end as an awaiter does, and let go on another
// thread: Qt counts the two kinds of holder apart, so nothing orders that read before the destruction.
void resultsAfterAStateHolder() {
    using Result = std::shared_ptr<Racy<4>>;
    QFuture<Result> future;
    {
        QPromise<Result> promise;
        future = promise.future();
        promise.start();
        promise.addResult(std::make_shared<Racy<4>>());
        promise.finish();
    }
    std::atomic<bool> letGo = false;
    std::thread stateHolder([state = QFuture<void>(future), &letGo]() mutable {
        std::printf("%d\n", planted);
        state.waitForFinished();
        tarvel::detail::orderFutureEnd(state); // as the program's awaiters mark it
        state = {};
        letGo.store(true, std::memory_order_relaxed);
    });
    while (!letGo.load(std::memory_order_relaxed))
        std::this_thread::yield();
    future = {}; // the last holder of the results: they are destroyed here
    stateHolder.join();
}

// Where a leak's memory was last pointed to, until that pointer is overwritten.
int *volatile lastPointer = nullptr;

// Allocates memory and loses the only pointer to it.
void leakMemory() {
    lastPointer = new int[64];
    lastPointer = nullptr;
}

// Memory of ours never freed, allocated in a timer's slot: the event loop under it is GLib's.
void leakInTimerSlot() {
    bool fired = false;
    QTimer::singleShot(0, [&fired] {
        leakMemory();
        fired = true;
    });
    runUntil([&fired] { return fired; });
}

// The same in a call queued to this thread.
void leakInQueuedCall() {
    bool ran = false;
    QObject context;
    QMetaObject::invokeMethod(
        &context,
        [&ran] {
            leakMemory();
            ran = true;
        },
        Qt::QueuedConnection);
    runUntil([&ran] { return ran; });
}

// Read and written through volatiles, so that the compiler cannot fold the sum away.
volatile int largestInt = std::numeric_limits<int>::max();
volatile int lastSum = 0;

// Undefined behaviour of ours, in a program that a test starts and whose standard error it never reads
// (tests/platform/childprocessreportcheck_test.cpp): its report must reach the file the test's check reads.
void signedOverflow() {
    lastSum = largestInt + 1;
}

// Memory of ours never freed, allocated by a coroutine named as one of the actor methods whose frames the
// leak suppressions once named (the methods themselves live in layers this program does not link): an
// entry naming one of them again hides this leak.
QCoro::Task<void> leakInCoroutine() {
    leakMemory();
    co_return;
}

} // namespace

namespace tarvel {

struct ThumbnailLoader {
    static QCoro::Task<void> loadOnActor() { co_await leakInCoroutine(); }
};

struct LlamaCppService {
    static QCoro::Task<void> prestartNow() { co_await leakInCoroutine(); }
};

struct CaptureInboxService {
    static QCoro::Task<void> processPendingCaptures() { co_await leakInCoroutine(); }
};

struct AIProcessingService {
    static QCoro::Task<void> processQueue() { co_await leakInCoroutine(); }
};

} // namespace tarvel

namespace {

template <QCoro::Task<void> (*method)()> void leakUnder() {
    QCoro::Task<void> running = method();
    (void)running;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication application(argc, argv);
    const std::map<std::string, void (*)()> cases{
        {"results-of-qtconcurrent-run", resultsOfQtConcurrentRunInlined},
        {"results-of-run-on-pool", resultsOfRunOnPoolInlined},
        {"results-of-promise-on-pool", resultsOfPromiseOnPoolInlined},
        {"results-of-watcher", resultsOfWatcherInlined},
        {"results-of-local-type", resultsOfLocalTypeInlined},
        {"results-of-promise-on-pool-out-of-line", resultsOfPromiseOnPoolOutOfLine},
        {"results-of-watcher-out-of-line", resultsOfWatcherOutOfLine},
        {"list-still-shared", listStillShared},
        {"race-read-by-the-starting-thread", raceReadByTheStartingThread},
        {"results-after-a-state-holder", resultsAfterAStateHolder},
        {"leak-in-timer-slot", leakInTimerSlot},
        {"leak-in-queued-call", leakInQueuedCall},
        {"signed-overflow", signedOverflow},
        {"leak-under-thumbnail-load", leakUnder<tarvel::ThumbnailLoader::loadOnActor>},
        {"leak-under-vision-prestart", leakUnder<tarvel::LlamaCppService::prestartNow>},
        {"leak-under-capture-processing", leakUnder<tarvel::CaptureInboxService::processPendingCaptures>},
        {"leak-under-ai-processing", leakUnder<tarvel::AIProcessingService::processQueue>},
        {"leak-on-a-drawing-refusal", leakOnADrawingRefusal},
        {"leak-of-a-glib-string-in-a-drawing-process", leakOfAGLibStringInADrawingProcess},
        {"undefined-behaviour-on-a-drawing-refusal", undefinedBehaviourOnADrawingRefusal},
    };
    const auto found = argc == 2 ? cases.find(argv[1]) : cases.end();
    if (found == cases.end()) {
        std::fprintf(stderr, "usage: %s <case>; cases:", argv[0]);
        for (const auto &[name, run] : cases)
            std::fprintf(stderr, " %s", name.c_str());
        std::fprintf(stderr, "\n");
        return 2;
    }
    found->second();
    return 0;
}
