#pragma once

#include "platform/cancellationtoken.h"
#include "platform/result.h"

#include <QFuture>
#include <QImage>
#include <QString>
#include <QThreadPool>

#include <atomic>
#include <functional>

namespace tarvel {

// The drawings the window shows (a grid cell's, the inspector's), drawn off the window's thread on a few
// threads of their own, the newest request first: the cells in view were asked for last. A drawing may take
// its process 20 s of processor time; on Qt's global pool, where Qt 6.4 scales and converts the window's own
// large images in pieces and waits for them, heavy drawings in view held the preview's paint of a photo for
// 11-30 s. A request withdrawn before its turn never starts; once started, its drawing gets the request's
// token, which ends its drawing process. Thread-safe.
class DrawingQueue final {
public:
    // Draws a picture, stopping soon after `cancellation` is cancelled (a drawing process is ended).
    using Drawing = std::function<Result<QImage>(const CancellationToken &cancellation)>;

    // The one queue of the application; never destroyed.
    static DrawingQueue &shared();

    DrawingQueue(const QString &name, int threads);
    Q_DISABLE_COPY_MOVE(DrawingQueue)

    // Runs `drawing` once a thread is free, before every request made earlier that still waits. When
    // `cancellation` is cancelled first it fails at once, undrawn.
    QFuture<Result<QImage>> draw(Drawing drawing, CancellationToken cancellation);

    // The threads the drawings run on (tests hold them).
    QThreadPool &threads() { return m_threads; }

private:
    QThreadPool m_threads;
    // Each request's priority on the pool, higher than every earlier one's: the pool starts the highest.
    std::atomic<int> m_requests{0};
};

} // namespace tarvel
