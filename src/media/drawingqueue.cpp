#include "media/drawingqueue.h"

#include "platform/threadhandoff.h"

#include <QtConcurrent>

#include <climits>

namespace tarvel {

namespace {

// Two drawings at a time: a third core stays free for the window and its own work, on the two-core
// machines this runs on too, while a cell waiting behind a heavy drawing still gets its turn.
constexpr int drawingThreads = 2;

} // namespace

DrawingQueue &DrawingQueue::shared() {
    static DrawingQueue *const queue = new DrawingQueue(QStringLiteral("Drawings"), drawingThreads);
    return *queue;
}

DrawingQueue::DrawingQueue(const QString &name, int threads) {
    m_threads.setObjectName(name);
    m_threads.setMaxThreadCount(threads);
}

QFuture<Result<QImage>> DrawingQueue::draw(Drawing drawing, CancellationToken cancellation) {
    // Wrapping past the largest priority would put one request behind earlier ones, once in 2^31.
    const int priority = m_requests.fetch_add(1, std::memory_order_relaxed) & INT_MAX;
    return handOver(
        [this, priority](auto call) {
            return QtConcurrent::task(std::move(call)).onThreadPool(m_threads).withPriority(priority).spawn();
        },
        [drawing = std::move(drawing), cancellation = std::move(cancellation)]() -> Result<QImage> {
            if (cancellation.isCancelled())
                return Result<QImage>::failure(QStringLiteral("The drawing was no longer wanted"));
            // The thread's edge: whatever the drawing throws (memory it cannot have) fails this picture only.
            try {
                return drawing(cancellation);
            } catch (...) {
                return Result<QImage>::failure(QStringLiteral("No memory for the drawing"));
            }
        });
}

} // namespace tarvel
