#pragma once

#include "media/compressionresult.h"
#include "platform/actorexecutor.h"
#include "platform/result.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <functional>

namespace tarvel {

// Re-encodes an image file in place when that makes it smaller: PNG as PNG, JPEG as JPEG at the
// quality asked or a little below it when that saves clearly more, HEIC and HEIF as HEIC. WebP is
// left alone. The file keeps its path and name; a smaller encoding replaces it atomically (written
// beside it, then renamed over it), so there is no moment without the file, and a failure leaves it
// as it was. The picture keeps its look: pixels are stored upright (a rotated phone photo stays
// upright) and the colour profile is embedded again. A file holding several images (an animated PNG,
// an image sequence) is left untouched, since re-encoding would keep only the first.
//
// An actor: compressions run one at a time, on the compressor's own thread.
class ImageCompressor final {
public:
    static ImageCompressor &shared();

    // Never fails: every outcome is a result. Prints one "📦" line per re-encoded file.
    QCoro::Task<CompressionResult> compress(const QString &path, double quality);

    // The work of compress(), on the calling thread.
    static CompressionResult compressFile(const QString &path, double quality);

    // The JPEG qualities tried: `quality`, 0.05 and 0.1 below it, each only when at least 0.7.
    static QList<double> jpegQualityLadder(double quality);

    using JpegEncoder = std::function<Result<QByteArray>(double quality)>;
    // The encoding at `quality`, unless a lower quality of the ladder saves more than 5 % on the best
    // encoding so far; a rung that cannot be encoded is passed over.
    static Result<QByteArray> chooseJpegEncoding(double quality, const JpegEncoder &encode);

private:
    static bool compressPNG(const QString &path);
    static bool compressJPEG(const QString &path, double quality);
    static bool compressHEIC(const QString &path, double quality);

    ActorExecutor m_actor{QStringLiteral("ImageCompressor")};
};

} // namespace tarvel
