#include "browser/grid/picturecopy.h"

#include "browser/grid/assetgridservices.h"
#include "browser/grid/clipboardpicture.h"
#include "browser/grid/desktopservices.h"
#include "platform/poolrun.h"
#include "platform/threadpools.h"

#include <QCoro/QCoroFuture>
#include <QPointer>

#include <algorithm>

namespace tarvel {

namespace {

// The picture of the first file that decodes, with its place among the files; none when none does.
struct FirstPicture {
    QImage image;
    qsizetype index = -1;
};

FirstPicture firstPicture(const QList<PictureCopy::File> &files, const CancellationToken &token) {
    for (qsizetype index = 0; index < files.size() && !token.isCancelled(); ++index) {
        if (!files[index].isPicture)
            continue;
        QImage image = clipboardPicture(files[index].location, token);
        if (!image.isNull())
            return {std::move(image), index};
    }
    return {};
}

// The Copy's decode, one at a time on a thread of its own: a newer Copy cancels the one before, which ends
// soon. On Qt's global pool, where Qt 6.4 scales and converts the window's large images in pieces and waits
// for them, a heavy picture's decode held the window.
QThreadPool *copyDecodeThread() {
    static QThreadPool *const pool = newSerialThreadPool(QStringLiteral("Picture copy"), QuitWait::bounded);
    return pool;
}

QString failureMessage(const QList<PictureCopy::File> &files) {
    const auto firstPicture = std::find_if(files.cbegin(), files.cend(),
                                           [](const PictureCopy::File &file) { return file.isPicture; });
    const QString verb = firstPicture->isDrawing ? QStringLiteral("drawn") : QStringLiteral("read");
    return QStringLiteral("“%1” could not be %2, so nothing was copied.").arg(firstPicture->name, verb);
}

} // namespace

PictureCopy::File PictureCopy::fileOf(const Asset &asset, const QUrl &location) {
    return File{location, asset.name, asset.fileType != FileType::video,
                asset.fileType == FileType::svg || asset.fileType == FileType::pdf};
}

PictureCopy::PictureCopy(DesktopServices &desktop, AssetGridPrompts &prompts, QObject *parent)
    : QObject(parent)
    , m_desktop(desktop)
    , m_prompts(prompts) {
}

PictureCopy::~PictureCopy() {
    m_task.cancel();
}

void PictureCopy::copy(QList<File> files, std::function<void()> onCopied) {
    m_task.cancel();
    const bool hasPicture =
        std::any_of(files.cbegin(), files.cend(), [](const File &file) { return file.isPicture; });
    if (!hasPicture)
        return;
    const quint64 generation = ++m_generation;
    m_task = startTask(this, [this, files = std::move(files), onCopied = std::move(onCopied),
                              generation](CancellationToken token) {
        return run(files, onCopied, generation, std::move(token));
    });
}

QCoro::Task<void> PictureCopy::run(QList<File> files, std::function<void()> onCopied, quint64 generation,
                                   CancellationToken token) {
    const QPointer<PictureCopy> self(this);
    const QFuture<FirstPicture> decoding =
        runOnPool(copyDecodeThread(), [files, token] { return firstPicture(files, token); });
    const FirstPicture picture = co_await decoding;
    if (!self || token.isCancelled() || generation != m_generation)
        co_return;
    if (picture.index < 0) {
        m_prompts.showError(QStringLiteral("CopyFailed"), QStringLiteral("Couldn't Copy"),
                            failureMessage(files));
        co_return;
    }
    QList<QUrl> locations;
    for (const File &file : files)
        locations.append(file.location);
    m_desktop.copyFiles(locations, picture.image);
    if (onCopied)
        onCopied();
}

} // namespace tarvel
