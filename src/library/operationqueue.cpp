/*
 * Chains operations through futures: each awaits the one that asked just before it.
 */
#include "library/operationqueue.h"

#include <QCoro/QCoroFuture>

#include <utility>

namespace tarvel {

OperationQueue::Turn &OperationQueue::Turn::operator=(Turn &&other) noexcept {
    if (this != &other) {
        release();
        m_done = std::move(other.m_done);
    }
    return *this;
}

void OperationQueue::Turn::release() {
    // Emptying the turn first makes a second release do nothing.
    if (const auto done = std::exchange(m_done, nullptr))
        done->finish();
}

QCoro::Task<OperationQueue::Turn> OperationQueue::waitForTurn() {
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    // Swapped before the await, so a later caller queues behind this one.
    const QFuture<void> previous = std::exchange(m_last, done->future());
    if (!previous.isFinished())
        co_await previous;
    co_return Turn(std::move(done));
}

} // namespace tarvel
