#pragma once

#include "browser/preview/previewpicture.h"
#include "media/imagedecoder.h"
#include "model/asset.h"
#include "platform/cancellationtoken.h"
#include "platform/result.h"
#include "platform/taskhandle.h"

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QPromise>
#include <QString>
#include <QThreadPool>

#include <functional>
#include <optional>

namespace tarvel {

struct AssetGridServices;

// Brings the picture of a still asset to the preview in steps: its thumbnail at once (from the cache, or
// loaded), then the file decoded off the main thread at the size the view asks for (a tall picture's top,
// as far down as the view shows it, first, where the file's format lets it come before the rest), then,
// when the view zooms past that, the whole file. Each request is stamped; a result that arrives after a newer request
// is dropped, so a quick step to the next asset never shows the previous one's picture.
class PreviewImageLoader final : public QObject {
    Q_OBJECT

public:
    // Reads the image at `path`, its longer side at most `maxPixelSize` when above 0, handing `top` the top
    // rows first where it can, and stopping soon after `cancellation` is cancelled: the user has left the
    // asset. Runs on one of the preview's decode threads.
    using Decoder = std::function<Result<QImage>(const QString &path, int maxPixelSize, const TopRows &top,
                                                 const CancellationToken &cancellation)>;

    explicit PreviewImageLoader(AssetGridServices &services, QObject *parent = nullptr);
    ~PreviewImageLoader() override;

    // Starts on `asset`, decoding its file to `maxPixelSize` on the longer side (0: whole); of a picture
    // taller than that, the first `rowsInSight` rows are reported as soon as they are read. The thumbnail,
    // when the cache holds it, is reported before this returns.
    void load(const Asset &asset, int maxPixelSize, int rowsInSight = 0);
    // Starts on `asset` with its thumbnail alone: a video's poster frame, shown while its player opens it.
    void loadThumbnailOnly(const Asset &asset);
    // Decodes the current asset's whole file, once, where its picture is reduced: at once when the first
    // decode has ended, else as soon as it ends with a reduced picture. Asked while that decode runs (its own
    // picture, shown magnified, asks before it has quite ended), the wish is kept: dropped, nothing asked
    // again, and the picture stayed the thumbnail or the fitted decode enlarged.
    void loadFullResolution();
    // Draws the current drawing (an SVG drawing, a PDF's first page) again with `longSide` pixels on its
    // longer side (at most VectorPicture::largestSide), for a zoom past the pixels it was drawn with: it has
    // no pixels of its own, and enlarged it showed stairs. Once its first picture has come, on the decode
    // threads, one drawing at a time: a request made meanwhile waits for the running one, only the largest
    // kept. No larger than the cost of its first picture says its limits afford: a heavy illustration spent
    // its 20 s of processor time at 4096 pixels, then at 2896, before it was drawn at 2048, a minute in all.
    // A size the drawing's limits refuse all the same is tried smaller, and no size as large is asked again.
    // Leaving the asset ends its drawing, process and all.
    void drawAt(int longSide);
    bool isDrawing() const { return m_isDrawing; }
    // While a drawing asked for by drawAt() runs.
    bool isDrawingAgain() const { return m_drawingTask.isRunning(); }
    // Drops the current request and stops its decode; nothing more is reported for it.
    void cancel();

    // The threads the decodes run on, the preview's own.
    static QThreadPool &decodeThreads();

    quint64 generation() const { return m_generation; }
    bool isDecoding() const { return m_decodeTask.isRunning(); }
    // The file failed to read: the reason, a sentence for the user; empty otherwise.
    const QString &errorText() const { return m_errorText; }
    // What the view says of a file that no reader takes, or that is damaged.
    static QString unreadableText();

    Decoder decoder;

signals:
    void pictureReady(const PreviewPicture &picture);
    void failed(const QString &reason);

private:
    QCoro::Task<void> loadThumbnail(Asset asset, quint64 generation);
    // A decode's outcome, made on a decode thread.
    struct Decoded {
        QImage image;
        QString error;
        QSize fileSize;   // known only for a reduced decode
        bool top = false; // the top rows only, the rest still being read
        double seconds = 0; // the decode's time on the wall clock
    };
    void startDecode(const QString &path, int maxPixelSize, int rowsInSight);
    // The decode itself, on a decode thread; its top rows, when they come first, go to `promise`.
    static Decoded decodeOnThread(const Decoder &decodeFile, const QString &path, int maxPixelSize,
                                  int rowsInSight, const CancellationToken &cancellation,
                                  QPromise<Decoded> &promise);
    // A decode's top rows, on the main thread.
    void reportTop(const Decoded &decoded, quint64 generation);
    QCoro::Task<void> finishDecode(QFuture<Decoded> decoding, int maxPixelSize, quint64 generation);
    void report(const PreviewPicture &picture, quint64 generation);
    // `longSide` made no larger than what the drawing's limits allowed so far.
    int affordableSide(int longSide) const;
    void startDrawing(int longSide);
    QCoro::Task<void> finishDrawing(QFuture<Result<QImage>> drawing, int longSide, quint64 generation);
    void fail(const QString &reason);

    AssetGridServices &m_services;
    quint64 m_generation = 0;
    // Of the latest decode: a huge picture's decode, left running, kept a core busy for seconds after the
    // user had stepped past it.
    CancellationToken m_decodeCancellation;
    Asset m_asset;
    std::optional<QString> m_path;
    PreviewPicture::Quality m_bestQuality = PreviewPicture::Quality::thumbnail;
    // The whole file was asked for: it is read once, and after the first decode, whose picture shows meanwhile.
    bool m_wholeFileAsked = false;
    QString m_errorText;
    TaskHandle<void> m_thumbnailTask;
    TaskHandle<void> m_decodeTask;
    // The current asset's drawing: whether it is one, the picture's own size, the longest side of the
    // picture shown, the longest drawn or being drawn, the one asked for while that drawing runs, and the
    // smallest its limits refused.
    bool m_isDrawing = false;
    QSize m_naturalSize;
    int m_shownSide = 0;
    int m_drawnSide = 0;
    int m_pendingSide = 0;
    int m_refusedSide = 0;
    // What the first picture of the drawing cost: its longer side, and its time on the wall clock.
    int m_costedSide = 0;
    double m_costSeconds = 0;
    TaskHandle<void> m_drawingTask;
    // Of the running drawing, read by its process's wait: a stale drawing left running held a decode
    // thread, and the next asset's drawing waited behind it, for as long as its limits allowed.
    CancellationToken m_drawingCancellation;
    QFutureWatcher<Decoded> m_decodeWatcher; // hands over the top rows of the running decode
};

} // namespace tarvel
