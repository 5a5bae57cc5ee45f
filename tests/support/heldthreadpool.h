#pragma once

#include "support/semaphore.h"

#include <QThreadPool>

#include <memory>

namespace tarvel::test {

// Every thread of a pool kept busy until release(), at the latest when this goes: work handed to the pool
// meanwhile waits for its turn, so that a test can change something while a build is queued and before it
// reads anything. It holds work back from the pool's threads only: a thread that asks a queued task for its
// result (QFuture::result, waitForFinished) takes the task from the queue and runs it itself.
class HeldThreadPool final {
public:
    explicit HeldThreadPool(QThreadPool &pool);
    ~HeldThreadPool() { release(); }
    Q_DISABLE_COPY_MOVE(HeldThreadPool)

    void release();

private:
    struct Gate {
        Semaphore held;
        Semaphore released;
    };
    // Shared with the holding tasks, which may still be ending after this has gone.
    const std::shared_ptr<Gate> m_gate = std::make_shared<Gate>();
    const int m_threads;
    bool m_released = false;
};

} // namespace tarvel::test
