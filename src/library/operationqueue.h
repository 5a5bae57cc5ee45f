#pragma once

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QPromise>

#include <memory>

namespace tarvel {

// Lets asynchronous operations on one thread run one after another, each waiting for the operations that
// asked before it, so that their steps never interleave at their awaits:
//
//     OperationQueue::Turn turn = co_await m_lifecycle.waitForTurn();
//     ... // the operation; the next one starts when `turn` is released or destroyed
class OperationQueue final {
public:
    // The right to run. Releasing it, or destroying it (also when the coroutine holding it is destroyed
    // unfinished), lets the next operation run. Move-only.
    class Turn final {
    public:
        Turn() = default;
        Turn(Turn &&) noexcept = default;
        Turn &operator=(Turn &&other) noexcept;
        ~Turn() { release(); }
        Q_DISABLE_COPY(Turn)

        void release();

    private:
        friend class OperationQueue;
        explicit Turn(std::shared_ptr<QPromise<void>> done)
            : m_done(std::move(done)) {}

        std::shared_ptr<QPromise<void>> m_done;
    };

    OperationQueue() = default;
    Q_DISABLE_COPY_MOVE(OperationQueue)

    // Resumes once every operation that asked earlier has released its turn.
    QCoro::Task<Turn> waitForTurn();
    // Whether an operation holds its turn or waits for one.
    bool isBusy() const { return !m_last.isFinished(); }

private:
    QFuture<void> m_last; // finishes when the operation that asked last releases its turn
};

} // namespace tarvel
