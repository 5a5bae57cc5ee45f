#pragma once

#include "platform/cancellationtoken.h"
#include "platform/result.h"
#include "platform/threadsanitizer.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QSize>
#include <QString>

#include <chrono>

namespace tarvel {

// One run of the drawing process (media/drawingprocess/main.cpp), which draws an SVG drawing with librsvg
// apart from the program: librsvg loads nothing outside a drawing, but a drawing may still take it minutes
// and gigabytes (a long text, an expanded entity). Started with the drawing, the process tells its natural
// size, then draws it at the size asked. When it has not drawn within `deadline` of its own CPU time (or
// `wallClockLimit` from its start), or once `cancellation` is cancelled, the process is ended and the call
// fails; a process that ends itself (its own memory limit, a crash) fails the call too. One thread at a time.
class DrawingProcess final {
#if defined(__SANITIZE_ADDRESS__)
    static constexpr int sanitizerSlowdown = 2;
#else
    static constexpr int sanitizerSlowdown = threadSanitizerSlowdown;
#endif

public:
    // Long enough for drawings made with drawing tools (a tenth of a second, most of them, the process's
    // start included), short enough that an import, which reads a drawing's size and then its thumbnail,
    // is through with a hostile one within 5 s. Counted in the process's own CPU time: librsvg's work is
    // what it bounds, and a busy machine, which gives the process less of each second, failed ordinary
    // drawings when it was counted on the wall clock. A process built with a sanitizer spends more on the
    // tool's own work for a large drawing's pixels (measured for 32 Mi pixels on a busy machine: 1.2-2.0 s
    // of CPU in all, 1.7-2.3 s under AddressSanitizer, 7 s under ThreadSanitizer).
    static constexpr std::chrono::milliseconds deadline{2000 * sanitizerSlowdown};
    // What bounds a process that spends no CPU time (stopped, or starved of it).
    static constexpr std::chrono::milliseconds wallClockLimit{20000};
    // The process's file name, beside the media module (MediaModuleLoader::standardFolders()).
    static const QString fileName;

    // Starts the process and hands it `document`, an SVG drawing (inflated).
    DrawingProcess(const QByteArray &document, CancellationToken cancellation);
    ~DrawingProcess();
    Q_DISABLE_COPY_MOVE(DrawingProcess)

    // The drawing's natural size in pixels, as the process tells it; asked once, first.
    Result<QSize> naturalSize();
    // The whole drawing fitted into `size`, in premultiplied ARGB32; once, after naturalSize().
    Result<QImage> draw(QSize size);

private:
    // Waits for the process to do something more; false once the token is cancelled, the process has
    // ended or, while it is `drawing` (reading the drawing or drawing it), its time is up.
    bool waitForProgress(bool drawing);
    bool hasUsedItsTime() const;
    QString failure() const;

    QProcess m_process;
    CancellationToken m_cancellation;
    QElapsedTimer m_started;
    QString m_startError;
};

} // namespace tarvel
