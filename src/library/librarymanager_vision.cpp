// One asset's vision analysis, which the vision queue asks for: choosing the image, the analysis under its
// time-out, applying the result; a failure goes back to the queue, which decides on a retry.
#include "library/librarymanager.h"

#include "library/assetlookup.h"
#include "library/librarynotification.h"
#include "library/visionimages.h"
#include "library/visionpicturethread.h"
#include "library/visionresultfields.h"
#include "library/visionretrypolicy.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/notificationcenter.h"
#include "platform/poolrun.h"
#include "platform/taskhandle.h"
#include "storage/databasemanager.h"
#include "storage/folderurl.h"

#include <QCoro/QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <iterator>

namespace tarvel {

namespace {

// A temporary video frame written for one analysis, removed whatever way the analysis ends.
class TemporaryFrame final {
public:
    TemporaryFrame() = default;
    // An empty path means that no file was adopted, as when an image is analysed straight from its
    // own file, and then nothing is removed. Otherwise the file goes when the owning scope ends;
    // in a coroutine that is at whichever co_return is reached.
    ~TemporaryFrame() {
        if (!m_path.isEmpty())
            QFile::remove(m_path);
    }
    // A copy would remove the same file a second time, possibly while the first owner still needs
    // it, so each file has one owner.
    Q_DISABLE_COPY_MOVE(TemporaryFrame)
    void adopt(const QString &path) { m_path = path; }

private:
    // Replaced by adopt() without removing an earlier file, so one object is meant to adopt a
    // single path.
    QString m_path;
};

QString firstCharacters(const QString &text, qsizetype count) {
    return text.left(count);
}

// The size and modification time of an asset's file, which tell whether it changed since a failure; -1
// and 0 when there is no file to read.
struct FileStamp {
    qint64 size = -1;
    qint64 modifiedAtMs = 0;
};

// A missing URL is tested apart from a missing file because the QFileInfo is then built from an
// empty string. Both cases give the default stamp of -1 and 0, which no existing file can match,
// as its size is at least 0.
FileStamp fileStamp(const std::optional<QUrl> &file) {
    const QFileInfo info(file ? file->toLocalFile() : QString());
    if (!file || !info.exists())
        return {};
    return {info.size(), info.lastModified().toMSecsSinceEpoch()};
}

// A free coroutine taking its arguments by value: they live in its own frame, so it does not
// depend on the captures of the lambda that starts it, which may be gone by the time it resumes.
QCoro::Task<VisionInferenceControl::Analysis> analyzeImageTask(VisionInferenceControl *inference, QUrl image,
                                                               CancellationToken token) {
    co_return co_await inference->analyzeImage(image, token);
}

// Like analyzeImageTask, it holds its arguments in its own frame. The clock is only pointed to and
// has to outlive the sleep.
QCoro::Task<void> sleepTask(Clock *clock, std::chrono::milliseconds delay, CancellationToken token) {
    co_await clock->sleep(delay, token);
}

} // namespace

void LibraryManager::enqueueVisionProcessing(const QList<Uuid> &assetIDs) {
    m_visionQueue.enqueueVisionProcessing(assetIDs);
}

void LibraryManager::stopVisionQueue(bool disableAutoQueue) {
    m_visionQueue.stopVisionQueue();
    if (disableAutoQueue)
        setAutoProcessUntaggedOnLibraryOpen(false);
    // Posted whether or not the automatic queueing was switched off as well, since the stop alone
    // changes what is being processed.
    m_notifications.post(LibraryNotification::assetProcessingStateChanged);
}

void LibraryManager::resumeVisionQueue() {
    m_visionQueue.resumeVisionQueue();
}

void LibraryManager::cancelVisionProcessing(const Uuid &assetID) {
    m_visionQueue.cancelVisionProcessing(assetID);
}

// Stores on the asset why its analysis failed, together with the selected model and the file's
// stamp at that moment. mayRetryAnalysisUnasked later hands the current model and stamp to the
// stored failure, which judges from them whether another attempt is worthwhile.
void LibraryManager::recordAnalysisFailure(const Uuid &assetID, const VisionError &error) {
    const std::optional<qsizetype> position = positionOfAsset(assetID);
    if (!position)
        return;
    // The position stays good for the whole method because nothing is awaited between finding it
    // and its last use.
    const FileStamp file = fileStamp(assetFileURL(assets.get().at(*position)));
    const AnalysisFailure failure{error.localizedDescription(), VisionRetryPolicy::causeOf(error),
                                  m_services.visionInference->resolveSelectedModelId().value_or(QString()),
                                  file.size, file.modifiedAtMs};
    // The same failure again, under the same model and with an unchanged file, needs neither an
    // edit nor a write to the database.
    if (assets.get().at(*position).analysisFailure == failure)
        return;
    editAssetInPlace(assetID, [&failure](Asset &stored) { stored.analysisFailure = failure; });
    startAssetWriteBack(assetID, *position, QString(),
                        QStringLiteral("⚠️ Failed to save why the analysis failed: "));
}

// Decides whether an asset may be queued without the user asking for it. One with no recorded
// failure may; for the others the stored failure compares the circumstances of then and now.
bool LibraryManager::mayRetryAnalysisUnasked(const Asset &asset) const {
    if (!asset.analysisFailure)
        return true;
    // The disk is asked only when the file was the cause. For other causes the default stamp is
    // passed, which spares a file lookup for each failed asset when a whole library is gone
    // through.
    const FileStamp file = asset.analysisFailure->cause == AnalysisFailure::Cause::file
                               ? fileStamp(assetFileURL(asset))
                               : FileStamp{};
    return asset.analysisFailure->isWorthRetrying(m_services.visionInference->resolveSelectedModelId(),
                                                  file.size, file.modifiedAtMs);
}

// Gives a drawing another chance once its thumbnail exists, because processVisionAsset falls back
// on that thumbnail when the drawing itself cannot be made into a picture. Failures with another
// cause are left alone, as a new thumbnail changes nothing about them.
void LibraryManager::retryAnalysisOnceDrawn(const Uuid &assetID) {
    const std::optional<Asset> asset = assetWithID(assetID);
    if (!librarySettings.get().enableAITagging || !asset || asset->isInTrash || !asset->analysisFailure ||
        asset->analysisFailure->cause != AnalysisFailure::Cause::file)
        return;
    Console::print(QStringLiteral("🤖 Queueing ") + asset->name +
                   QStringLiteral(" again: its thumbnail is drawn now"));
    enqueueVisionProcessing({assetID});
}

// Queues again the assets whose failure may have depended on the model. Without a selected model
// there is nothing to try them with, so the list is not even read.
void LibraryManager::retryAnalysesFailedUnderAnotherModel() {
    if (!librarySettings.get().enableAITagging || !m_services.visionInference->resolveSelectedModelId())
        return;
    QList<Uuid> failed;
    for (const AssetList all = assets.get(); const Asset &asset : all) {
        // Failures caused by the file are passed over: another model would be given the same
        // unreadable file. Trashed assets stay out of the queue too.
        if (!asset.isInTrash && asset.analysisFailure &&
            asset.analysisFailure->cause != AnalysisFailure::Cause::file && mayRetryAnalysisUnasked(asset))
            failed.append(asset.id);
    }
    if (failed.isEmpty())
        return;
    Console::print(
        QStringLiteral("🤖 Queueing %1 assets that failed under another model").arg(failed.size()));
    enqueueVisionProcessing(failed);
}

// Returns a copy of the asset as the list holds it now, so callers can keep it across an await but
// have to ask again to see later edits.
std::optional<Asset> LibraryManager::assetWithID(const Uuid &assetID) const {
    const std::optional<qsizetype> position = positionOfAsset(assetID);
    return position ? std::optional<Asset>(assets.get().at(*position)) : std::nullopt;
}

std::optional<qsizetype> LibraryManager::positionOfAsset(const Uuid &assetID) const {
    // The vision queue mostly asks for the assets imports have just appended: those are looked for first,
    // newest first, so that a capture into a large library does not pass over every asset. Each carries an
    // id no asset before it has, so the first asset with the id is found either way.
    const AssetList &list = assets.get();
    // The minimum keeps the iterator within the list should it now hold fewer assets than before
    // the appends. With 1,000 assets of which the last 10 were appended, this points at position
    // 990.
    const auto appendedFrom = list.cbegin() + std::min(m_assetAppendLog.sizeBeforeAppends(), list.size());
    const auto hasID = [&assetID](const Asset &asset) { return asset.id == assetID; };
    // A reverse iterator refers to the element before its base, so this end stands for position
    // 989 in that example, and the backward search covers 999 down to 990.
    const auto appendedEnd = std::make_reverse_iterator(appendedFrom);
    const auto appended = std::find_if(list.crbegin(), appendedEnd, hasID);
    // base() lies one past the element found, hence the subtraction in the result: for an asset at
    // position 995 it points at 996, and 996 - 1 gives 995 again.
    if (appended != appendedEnd)
        return std::distance(list.cbegin(), appended.base()) - 1;
    // Only the part before the appended assets is left to search, so reaching appendedFrom means
    // that the id is nowhere in the list.
    const auto earlier = std::find_if(list.cbegin(), appendedFrom, hasID);
    return earlier == appendedFrom ? std::nullopt : std::optional<qsizetype>(earlier - list.cbegin());
}

// Takes one asset from the queue through picture, analysis, save and embedding. The asset is a
// copy from when the work began, good for its name, type and file; anything to be stored is read
// from the list again. Each early return has to leave the queue's bookkeeping for the asset in
// order, or leave it to whoever cancelled the work.
QCoro::Task<void> LibraryManager::processVisionAsset(Asset asset, CancellationToken loopToken) {
    // The manager can be destroyed while this coroutine is suspended. After each await, self is
    // therefore tested before a member is touched.
    QPointer<LibraryManager> self(this);
    const Uuid assetID = asset.id;
    if (!currentLibrary.get()) {
        Console::print(QStringLiteral("🤖 Vision: Library closed, skipping processing"));
        m_visionQueue.forgetRetry(assetID);
        m_visionQueue.cancelCaptureProcessingWatchdog(assetID);
        co_return;
    }
    if (!assetWithID(assetID)) {
        Console::print(QStringLiteral("🤖 Vision: Asset no longer exists, skipping"));
        m_visionQueue.forgetRetry(assetID);
        m_visionQueue.cancelCaptureProcessingWatchdog(assetID);
        m_visionQueue.removeProcessingState(assetID);
        co_return;
    }
    // Resolved once, before the analysis, and given to VisionResultFields::apply with the result,
    // so a selection changed meanwhile does not alter the id passed there.
    const std::optional<QString> modelId = m_services.visionInference->resolveSelectedModelId();
    if (!modelId) {
        Console::print(QStringLiteral("🤖 Vision: No model downloaded, skipping"));
        // Goes straight to failVisionAsset, not through handleVisionFailure: trying again at once
        // would meet the same missing model.
        m_visionQueue.failVisionAsset(
            assetID, VisionError{VisionError::Kind::modelNotDownloaded, QStringLiteral("No model downloaded")});
        co_return;
    }
    const std::optional<QUrl> assetFile = assetFileURL(asset);
    if (!assetFile) {
        Console::print(QStringLiteral("🤖 Vision: Could not get image URL for ") + asset.name);
        m_visionQueue.failVisionAsset(assetID,
                                      VisionError::unreadableFile(QStringLiteral("Could not get image URL")));
        co_return;
    }

    // Declared outside the branches so that the picture is still on the disk during
    // analyzeWithTimeout further down.
    TemporaryFrame frame;
    QUrl image = *assetFile;
    const std::optional<QUrl> thumbnails = thumbnailsDirectory();
    // Only a path so far; whether a thumbnail is really there is checked where it is needed as a
    // fallback.
    const std::optional<QString> thumbnail = VisionImages::thumbnailPath(
        thumbnails ? std::optional(folderPath(*thumbnails)) : std::nullopt, assetID);
    if (asset.fileType == FileType::video) {
        const QString video = assetFile->toLocalFile();
        const QFuture<std::optional<QString>> extraction =
            runOnPool(&visionPictureThread(),
                      [video, assetID] { return VisionImages::makeVisionTempImage(video, assetID); });
        const std::optional<QString> framePath = co_await extraction;
        // Adopted before self is tested, so that the frame is removed even if the manager went
        // away during the extraction.
        if (framePath)
            frame.adopt(*framePath);
        if (!self)
            co_return;
        // In order of preference: the extracted frame, then the stored thumbnail, and only without
        // either does the video count as unreadable.
        if (framePath) {
            image = QUrl::fromLocalFile(*framePath);
        } else if (thumbnail && QFileInfo::exists(*thumbnail)) {
            image = QUrl::fromLocalFile(*thumbnail);
            Console::print(QStringLiteral("⚠️ Vision: Using thumbnail fallback for video ") + asset.name);
        } else {
            Console::print(QStringLiteral("⚠️ Vision: Could not extract frame for video ") + asset.name);
            m_visionQueue.failVisionAsset(
                assetID, VisionError::unreadableFile(QStringLiteral("Could not extract video frame")));
            co_return;
        }
    } else if (asset.fileType == FileType::svg || asset.fileType == FileType::pdf) {
        // The model reads a bitmap: the drawing's stored thumbnail where it has the pixels the model reads,
        // else a picture drawn for it under the drawing process's limits.
        const QFuture<Result<VisionImages::Picture>> drawing = runOnPool(
            &visionPictureThread(),
            [file = assetFile->toLocalFile(), natural = QSize(int(asset.width), int(asset.height)), assetID,
             thumbnailsFolder = thumbnails ? std::optional(folderPath(*thumbnails)) : std::nullopt,
             loopToken] {
                return VisionImages::pictureOfDrawing(file, natural, assetID, thumbnailsFolder, loopToken);
            });
        const Result<VisionImages::Picture> picture = co_await drawing;
        // Only a picture made for this analysis is adopted. A stored thumbnail can be returned
        // here as well, and adopting that would delete it from the library.
        if (picture && picture->isTemporary)
            frame.adopt(picture->path);
        // A cancelled loop ends here without a word to the queue; otherwise a drawing cut short by
        // the cancellation would be recorded as a fault of the file.
        if (!self || loopToken.isCancelled())
            co_return;
        if (picture) {
            image = QUrl::fromLocalFile(picture->path);
        } else if (thumbnail && QFileInfo::exists(*thumbnail)) {
            // Drawn meanwhile, or with fewer pixels than the model reads: the thumbnail still shows the
            // drawing.
            image = QUrl::fromLocalFile(*thumbnail);
            Console::print(QStringLiteral("⚠️ Vision: Using the thumbnail of ") + asset.name +
                           QStringLiteral(", not drawn for the analysis: ") + picture.error());
        } else {
            // The file's, until its thumbnail is drawn (see retryAnalysisOnceDrawn): the drawing's cost does
            // not change with another model or at another open.
            Console::print(QStringLiteral("⚠️ Vision: Could not draw ") + asset.name +
                           QStringLiteral(": ") + picture.error());
            m_visionQueue.failVisionAsset(assetID, VisionError::unreadableFile(picture.error()));
            co_return;
        }
    }

    Console::print(QStringLiteral("🤖 Vision: Analyzing ") + asset.name + QStringLiteral("..."));
    const VisionInferenceControl::Analysis analysis = co_await analyzeWithTimeout(image, loopToken);
    if (!self)
        co_return;

    // Collects an error of the analysis or of the save after it, so that both pass through the
    // same handling at the end.
    std::optional<VisionError> failure;
    if (const auto *error = std::get_if<VisionError>(&analysis)) {
        failure = *error;
    } else {
        const VisionAnalysisResult &result = std::get<VisionAnalysisResult>(analysis);
        // The user withdrew the asset while the model was working: the finished result is dropped
        // before it reaches the list or the database.
        if (m_visionQueue.cancelledAssetIDs().get().contains(assetID)) {
            Console::print(QStringLiteral("🛑 Vision: Processing cancelled for ") + asset.name +
                           QStringLiteral(", skipping update"));
            co_return;
        }
        // Read afresh, so that edits made during the analysis, such as a new name, are kept when
        // the result is written over the asset.
        std::optional<Asset> updated = assetWithID(assetID);
        if (!updated || updated->isInTrash) {
            Console::print(QStringLiteral("🤖 Vision: Asset ") + asset.name +
                           (updated ? QStringLiteral(" was trashed during analysis, skipping update")
                                    : QStringLiteral(" was deleted during analysis, skipping update")));
            m_visionQueue.cancelCaptureProcessingWatchdog(assetID);
            co_return;
        }
        VisionResultFields::apply(*updated, result, modelId, m_clock.now());
        // Replacing the whole asset loses no edit, because nothing is awaited between reading it
        // and this line.
        editAssetInPlace(assetID, [&updated](Asset &stored) { stored = *updated; });
        if (m_hasDatabase) {
            // Awaited, unlike the write-back in recordAnalysisFailure, because the outcome decides
            // whether the asset counts as completed or failed.
            const VoidResult saved = co_await m_database.updateAsset(*updated);
            if (!self)
                co_return;
            if (!saved)
                failure = VisionError{VisionError::Kind::other, saved.error()};
        }
        if (!failure) {
            // The list may have changed during the save: embed the asset as it stands now, if it still exists.
            if (const std::optional<Asset> current = assetWithID(assetID)) {
                // The embedding comes before the completed state, so an asset shown as completed
                // has already been through this step.
                co_await generateEmbedding(*current);
                if (!self)
                    co_return;
            }
            QStringList components = result.componentsCore + result.componentsFree;
            Console::print(QStringLiteral("✅ Vision: ") + asset.name + QStringLiteral(" → ") + result.screenType);
            Console::print(QStringLiteral("   Caption: ") + firstCharacters(result.caption, 60) +
                           QStringLiteral("..."));
            Console::print(QStringLiteral("   Platform: ") + result.platform + QStringLiteral(", Surface: ") +
                           result.surface);
            // The core components come first in the joined list, so with 3 core and 4 free ones
            // the line shows all 3 core and the first 2 free.
            Console::print(QStringLiteral("   Components: ") + components.mid(0, 5).join(QStringLiteral(", ")));
            m_visionQueue.forgetRetry(assetID);
            m_visionQueue.cancelCaptureProcessingWatchdog(assetID);
            m_visionQueue.setProcessingState(AssetProcessingState::completed(), assetID);
            co_return;
        }
    }

    // An analysis that a stop or a recovery interrupted did not fail: the queue was taken from under it.
    if (loopToken.isCancelled())
        co_return;
    // Nor did one the user withdrew while it ran: a retry would bring back the asset just taken out.
    if (m_visionQueue.cancelledAssetIDs().get().contains(assetID)) {
        Console::print(QStringLiteral("🛑 Vision: Processing cancelled for ") + asset.name +
                       QStringLiteral(", skipping update"));
        co_return;
    }
    if (failure->kind == VisionError::Kind::serverShutDown) {
        // The quit stopped the vision server for good: nothing more can be analysed, so the queue stops, as
        // the closing of the library that follows would stop it, and the asset is neither failed nor retried.
        Console::print(QStringLiteral("🛑 Vision: Analysis of ") + asset.name +
                       QStringLiteral(" stopped: the vision server was shut down"));
        // False leaves the user's setting for automatic queueing as it is, so that a quit does not
        // switch it off for the next open.
        stopVisionQueue(false);
        co_return;
    }
    Console::print(QStringLiteral("⚠️ Vision: Failed to analyze ") + asset.name + QStringLiteral(": ") +
                   failure->localizedDescription());
    // True means that the queue has taken the failure over and nothing is left to do here. On
    // false the diagnostics are logged first, and then the asset is marked as failed for good.
    if (m_visionQueue.handleVisionFailure(assetID, *failure))
        co_return;
    const QString context = QStringLiteral("non-retryable-failure asset=") + assetID.toString();
    co_await m_visionQueue.logVisionDiagnostics(context);
    if (!self)
        co_return;
    m_visionQueue.failVisionAsset(assetID, *failure);
}

// Reports each outcome as a value, with errors inside the Analysis variant, so the caller needs no
// try block for a time-out or a cancellation.
QCoro::Task<VisionInferenceControl::Analysis> LibraryManager::analyzeWithTimeout(QUrl imageFile,
                                                                                 CancellationToken loopToken) {
    QPointer<LibraryManager> self(this);
    // The analysis and the time-out race; whichever ends first cancels the other. Cancelling the loop
    // cancels the analysis too.
    const TaskHandle<VisionInferenceControl::Analysis> analysis = startTask(
        this, [inference = m_services.visionInference, imageFile](CancellationToken token) {
            return analyzeImageTask(inference, imageFile, token);
        });
    const TaskHandle<void> timeout = startTask(this, [clock = &m_clock](CancellationToken token) {
        return sleepTask(clock, VisionQueue::perAssetVisionTimeout, token);
    });
    const CancellationToken::Registration loopCancellation =
        loopToken.onCancel(this, [analysis, timeout] {
            analysis.cancel();
            timeout.cancel();
        });

    const auto first = QtFuture::whenAny(analysis.future(), timeout.future());
    const auto winner = co_await first;
    if (!self)
        co_return VisionError{VisionError::Kind::other, QStringLiteral("The library manager is gone")};
    // The index follows the order of the arguments to whenAny: 0 is the analysis, 1 the time-out.
    if (winner.index() == 0) {
        timeout.cancel();
        try {
            // The future has finished, so result() does not block here; for a cancelled analysis
            // it throws instead of returning a value.
            co_return analysis.future().result();
        } catch (const CancellationError &) {
            // If the loop's cancellation was behind this, the error's kind has no effect:
            // processVisionAsset tests the loop token before it looks at the failure.
            co_return VisionError::timedOut();
        }
    }
    analysis.cancel();
    // A cancelled loop also ends the sleep, which can then win the race without the time having
    // run out, so the two cases are told apart here.
    if (loopToken.isCancelled())
        co_return VisionError{VisionError::Kind::other, QStringLiteral("The analysis was cancelled")};
    co_return VisionError::timedOut();
}

} // namespace tarvel
