#pragma once

#include "library/captureinboxcontrol.h"
#include "model/webcapturepayload.h"
#include "model/webcapturerequestbody.h"
#include "platform/actorexecutor.h"
#include "services/captureenqueueresult.h"
#include "services/captureinboxcontentstore.h"
#include "services/captureinboxstate.h"
#include "services/captureinboxstateencoder.h"
#include "services/capturestitcher.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tarvel {

class CaptureImportTarget;
class Clock;
class NotificationCenter;

// The persistent inbox between the capture bridge and the library. It checks each capture the browser
// extension posts, gathers the frames of full-page captures and stitches them, refuses captures it
// already holds or has imported, keeps the rest in "capture-inbox-state.json" and imports them into the
// open library one at a time, in order. A capture is answered as queued only once the file holding it is
// on the disk; one that cannot be saved is not kept, and the answer says so, so the sender tries again.
// Content sent as Base64 stays in the file until its capture is imported. A capture that fails is tried
// again behind the others and given up after three failed attempts, and the user is told (once, by
// captureDidFailNotification). A mark beside the file notes each import while it runs: a capture whose
// import the application did not live through (its picture crashed a decoder, say) is imported once more at
// most, then given up and told, so that it cannot end every launch; one that met a full disk was no crash. One that finds no library ready
// waits, unchanged, for the next library open or the next capture. The capture that was first in line when
// the file was read may have been imported just before the application stopped: if the library holds an
// asset of it already, it is marked processed instead of imported again.
//
// An actor: its calls run one at a time on its own thread; the processing loop waits on the main thread
// for each import, and a full-page capture is stitched on a thread of its own; new captures are accepted
// meanwhile. Every save of the file posts "captureInboxDidChange" with the counts "pending" and "failed",
// as does the end of a processing loop.
class CaptureInboxService final : public CaptureInboxControl {
public:
    // Frames wait in memory for the rest of their page, and an abandoned page's frames stay until another
    // frame comes; as many bytes as the bridge holds in request bodies. A frame beyond this is not kept,
    // and the answer says so, so the sender tries again (by then a stale page may have expired).
    static constexpr qint64 defaultMaxHeldFrameBytes = 320LL * 1024 * 1024;
    // Captures wait in memory, their content with them, until the library imports them, and every save
    // writes them all: bounded, so a burst of large captures, or captures sent while no library is open,
    // cannot take the machine's memory nor make a file too large to read back.
    static constexpr qint64 defaultMaxPendingContentBytes = 320LL * 1024 * 1024;

    struct Dependencies {
        Clock &clock;
        NotificationCenter &notifications;
        CaptureImportTarget &importer;
        // "capture-inbox-state.json"; empty keeps the inbox in memory only
        QString stateFilePath;
        // Paints a complete group's frames into one capture, on a thread of its own.
        std::function<Result<WebCapturePayload>(const QList<WebCapturePayload> &)> stitch =
            &CaptureStitcher::stitch;
        // The bytes that the frames of unfinished full-page captures, and of complete ones waiting for
        // their stitch, may hold together.
        qint64 maxHeldFrameBytes = defaultMaxHeldFrameBytes;
        // The bytes that the content of the captures waiting for their import may hold, in memory and in
        // the state file's text kept for the next save; a capture beyond is answered `busy`, unless none
        // waits.
        qint64 maxPendingContentBytes = defaultMaxPendingContentBytes;
    };

    // The application's inbox is made by the composition root, with an importer into its library manager
    // and the state file below.
    // The state file in the Application Support folder; empty when there is none.
    static QString defaultStateFilePath();

    // Create it on the main thread: the imports are run there.
    explicit CaptureInboxService(Dependencies dependencies);
    ~CaptureInboxService() override;
    Q_DISABLE_COPY_MOVE(CaptureInboxService)

    static constexpr qint64 maxAttempts = 3;
    // A capture whose import the application did not live through is imported once more at most: a
    // picture that crashes its decoder would otherwise end every launch.
    static constexpr qint64 maxUnfinishedImports = 2;
    // Posted once for each capture given up (after its last attempt, or after the application ended
    // during its imports), with "pageTitle" and "pageURL" when the capture has them and "message", a
    // sentence for the user that names the page and says what went wrong.
    static inline const QString captureDidFailNotification = QStringLiteral("captureImportDidFail");
    static constexpr qsizetype maxProcessedIDs = 5000;
    // A full-page capture whose frames stop coming is dropped when a later frame finds it this old.
    static constexpr qint64 stitchGroupLifetimeSeconds = 30;

    // Takes one capture from the bridge: invalid ones and those already queued, under import or imported
    // are refused; frames of a full-page capture are held until their group is complete and then stitched
    // into one capture; the rest is queued, saved, and processing starts. A capture that cannot be saved
    // is not queued (`notSaved`).
    QCoro::Task<CaptureEnqueueResult> enqueueCapture(WebCapturePayload payload);
    // The same for a capture as the bridge received it, its content decoded straight from the request's
    // bytes.
    QCoro::Task<CaptureEnqueueResult> enqueueCapture(WebCaptureRequestBody capture);
    // Reads the state file the first time, then starts importing unless that is under way or nothing is
    // pending. Returns once the loop is started.
    QCoro::Task<void> startProcessingIfNeeded() override;

    // A copy of the state as it is now (for the settings screen and tests).
    QCoro::Task<CaptureInboxState> state();
    // Whether a processing loop runs.
    QCoro::Task<bool> isProcessing();

private:
    // The frames of one unfinished full-page capture, in order of arrival; memory only.
    struct StitchBuffer {
        QList<WebCapturePayload> frames;
        qint64 expectedTotal = 0;
        QDateTime firstReceivedAt;
    };

    // On the actor's thread:
    QCoro::Task<CaptureEnqueueResult> enqueueOnActor(WebCaptureRequestBody capture);
    QCoro::Task<CaptureEnqueueResult> handleStitchFrame(WebCapturePayload payload, QString group,
                                                        qint64 total);
    void expireStitchGroups();
    // What the frames of all stitch groups hold, those being stitched included.
    qint64 heldFrameBytes() const;
    // What the content of the pending captures holds.
    qint64 pendingContentBytes() const;
    void startProcessingOnActor();
    void startLoopIfNeeded();
    QCoro::Task<void> processPendingCaptures();
    void stopProcessing();
    void pruneProcessedIDs();
    // Gives the capture up: into the failed list with `reason`, and `told` to the user.
    void failCapture(const QueuedCapture &capture, const QString &reason, const QString &told);
    // Marks beside the file that the first pending capture's import begins, and takes the mark away once the
    // import has ended, whatever its outcome (none: no library was ready, or the application quit).
    void noteImportBegins();
    void noteImportEnded();
    // A mark found when the file is read: the application ended during that import. Counted in the file.
    void countImportThatEndedTheApplication();
    QString importMarkPath() const;
    // Gives up, when the file is read, each capture whose imports the application did not live through
    // more than once more.
    void setAsideCapturesThatEndedTheApplication();
    bool isDuplicate(const QString &normalizedID) const;

    // Reads the file once; the content an earlier version kept in files of its own is put back into the
    // captures.
    void loadStateIfNeeded();
    // Keeps an unreadable file aside under a new name, so the next save cannot destroy what it held; the
    // content files it may refer to are kept aside with it.
    void setAsideUnreadableFile(const QString &reason);
    // Writes the whole state; false when the file could not be written (a console line): the previous
    // file is then unchanged.
    bool saveState();
    void postInboxDidChange();

    Clock &m_clock;
    NotificationCenter &m_notifications;
    CaptureImportTarget &m_importer;
    const QString m_stateFilePath;
    const std::function<Result<WebCapturePayload>(const QList<WebCapturePayload> &)> m_stitch;
    // Only to read and then remove the content files of an earlier version.
    CaptureInboxContentStore m_content;
    // Lives on the main thread: imports are started there.
    std::unique_ptr<QObject> m_mainThreadContext;

    CaptureInboxState m_state;
    CaptureInboxStateEncoder m_stateEncoder;
    bool m_hasLoadedState = false;
    // The capture that was first in line when the file was read, until its import has an outcome: the
    // library is asked whether it holds it already before it is imported.
    std::optional<QString> m_mayBeImportedID;
    bool m_isProcessing = false;
    QHash<QString, StitchBuffer> m_stitchBuffers;
    const qint64 m_maxHeldFrameBytes;
    const qint64 m_maxPendingContentBytes;
    qint64 m_stitchingFrameBytes = 0; // of complete groups taken out of m_stitchBuffers for their stitch

    ActorExecutor m_actor{QStringLiteral("CaptureInboxService")}; // last member: stops first
};

} // namespace tarvel
