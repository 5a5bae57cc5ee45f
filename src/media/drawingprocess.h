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

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <vector>

#include <sys/types.h>

namespace tarvel {

// One run of the drawing process (media/drawingprocess/main.cpp), which draws an SVG drawing with librsvg
// apart from the program: librsvg loads nothing outside a drawing, but a drawing may still take it minutes
// and gigabytes (a long text, an expanded entity). Started with the drawing, the process tells its natural
// size, then draws it at the size asked. The whole exchange, to the last byte of the picture and the
// process's end after it, is bounded by `limits`: the process is ended, and the call fails with a sentence
// naming the limit, once it has used its processor time or its time on the wall clock, once `cancellation`
// is cancelled, or once the program quits (endAllForQuit()); a process that ends itself (its own memory
// limit, a crash), or fails on its way out after its pixels, fails the call too. One thread at a time.
class DrawingProcess final {
#if defined(__SANITIZE_ADDRESS__)
    static constexpr int sanitizerSlowdown = 2;
#else
    static constexpr int sanitizerSlowdown = threadSanitizerSlowdown;
#endif

public:
    struct Limits {
        // The process's own CPU time, from its start to its end: librsvg's work is what it bounds,
        // and a busy machine, which gives the process less of each second, failed ordinary drawings when
        // it was counted on the wall clock.
        std::chrono::milliseconds processorTime;
        // What bounds a process that spends no CPU time (stopped, or starved of it).
        std::chrono::milliseconds wallClock;
    };
    // Fitted to designers' heavy illustrations, drawn at a thumbnail's size: hundreds to thousands of paths
    // with gradients, transparency and blur filters took librsvg 2-10 s of CPU time at 1200 pixels (3-20 s
    // at their own size of 1600-2000 pixels), up to a half more on a loaded machine, where the former 2 s
    // left such drawings without a thumbnail. A process built with a sanitizer spends more on the tool's
    // own work for a large drawing's pixels (measured for 32 Mi pixels on a busy machine: 1.2-2.0 s of CPU
    // in all, 1.7-2.3 s under AddressSanitizer, 7 s under ThreadSanitizer). The wall clock allows a
    // drawing that uses its whole processor time on a machine that gives it a third of a core.
    static constexpr Limits limits{std::chrono::milliseconds(20000 * sanitizerSlowdown),
                                   std::chrono::milliseconds(60000 * sanitizerSlowdown)};
    // How much of its limits a drawing's picture may take. An import waits for its drawings in line with
    // the files behind them: ten heavy illustrations held fifty ordinary files for minutes. It gives a
    // picture a twentieth of them (1 s of processor time, 3 s on the wall clock; an ordinary drawing takes
    // a fraction of that) and leaves a costlier one to be drawn later, whole.
    enum class Share { whole, import };
    static constexpr int importShareDivisor = 20;
    // How many pictures that outgrew an import's share are set aside at most, their processes paused with
    // what they have drawn until they are finished (see draw()). Each holds its drawing's memory meanwhile
    // (up to the process's own limit, hundreds of megabytes for a hostile drawing); a picture beyond them is
    // ended at the share and drawn again, from its start, later.
    static constexpr int maxSetAside = 4;
    // The process's file name, beside the media module (MediaModuleLoader::standardFolders()).
    static const QString fileName;
    // Where the process is: the first of those folders that has it; empty when none has.
    static QString installedProgram();

    // Starts the process and hands it `document`, an SVG drawing (inflated).
    DrawingProcess(const QByteArray &document, CancellationToken cancellation);
    ~DrawingProcess();
    Q_DISABLE_COPY_MOVE(DrawingProcess)

    // The drawing's natural size in pixels, as the process tells it; asked once, first.
    Result<QSize> naturalSize();
    // The whole drawing fitted into `size`, in premultiplied ARGB32; once, after naturalSize(). Held to
    // `share` of the limits from here on (counted from the process's start, as the limits are). A picture
    // that outgrows an import's share fails the call with the limit of the share, and is set aside rather
    // than ended while fewer than maxSetAside are: its process is paused (SIGSTOP), with the rows it has
    // sent, until finishDrawing() goes on with it, and isSetAside() says so. The processor time its first
    // part took is not spent again, as it was by a drawing of the picture from its start.
    Result<QImage> draw(QSize size, Share share = Share::whole);
    // Whether draw() set the picture aside, to be finished.
    bool isSetAside() const { return m_setAside; }
    // The picture draw() set aside, drawn to its end under the whole limits, counted from the process's start
    // as draw() counts them, its time on the wall clock only while it ran; `cancellation` ends it now. Once
    // set aside, the process belongs to no thread (its pipes are read in its waits alone, by the one thread
    // that calls it at a time), so that this may be called from any thread, and the process ended from any.
    Result<QImage> finishDrawing(CancellationToken cancellation);

    // The program quits: every drawing process ends at once (within a poll of its wait; one set aside, at
    // once), and none starts from now on. Any thread.
    static void endAllForQuit();
    // How many drawing processes the program has started: what a bench prints per drawing.
    static quint64 started() { return s_started.load(std::memory_order_relaxed); }

private:
    friend class DrawingProcessTestSeam;
    // What a test puts in place of the drawing process: other limits, another program.
    struct StandIn {
        QString program; // empty: the drawing process itself
        Limits limits;
    };

    enum class Stop { cancelled, quitting, processorTime, wallClock, ended };
    // Why the exchange stops now, if it does; `ended` only once the process has ended and left nothing
    // more to read.
    std::optional<Stop> stopReason() const;
    bool hasUsedItsProcessorTime() const;
    QString failure(Stop stop) const;
    // Waits for the process to write more (and takes what is left of the drawing meanwhile); the reason
    // to give up when there is one.
    std::optional<Stop> waitForOutput();
    // Waits for the process to end by itself; the reason to give up first when there is one.
    std::optional<Stop> waitForEnd();
    // Reads the rest of the picture draw() asked for, and waits for the process's end, within `share`.
    Result<QImage> receivePicture(Share share);
    // Sets the picture aside when it stopped at an import's share and there is room for it; the call's failure.
    Result<QImage> stoppedDrawing(Stop stop, Share share);
    // The process's time on the wall clock: its time since its start, without the time it was set aside.
    qint64 runningMs() const { return m_started.elapsed() - m_setAsideMs; }
    // Takes the process out of the set-aside ones, from now on on its way to its end.
    void takeBack();

    QProcess m_process;
    CancellationToken m_cancellation;
    // The limits, and those that bind it now (a share of them).
    Limits m_wholeLimits = limits;
    Limits m_limits = limits;
    QElapsedTimer m_started;
    // The picture asked for, and how many of its bytes the process has sent.
    QImage m_picture;
    qsizetype m_received = 0;
    // Set aside since this much time after its start, and for how long in all before now.
    bool m_setAside = false;
    qint64 m_setAsideSince = 0;
    qint64 m_setAsideMs = 0;
    QString m_startError;
    // What the process answered and was asked nothing after: it then ends by itself (told no size to draw
    // at).
    enum class Answer { none, refused, size };
    Answer m_answer = Answer::none;

    static std::atomic<const StandIn *> s_standIn;
    static std::atomic_bool s_quitting;
    static std::atomic<quint64> s_started;
    // The processes of the pictures set aside: the quit ends them, as nobody waits on them. A process leaves
    // the list before anything of ours reaps it, so that its id names it as long as it is listed.
    static std::mutex s_setAsideLock;
    static std::vector<pid_t> s_setAsideProcesses;
};

} // namespace tarvel
