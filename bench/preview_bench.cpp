// The inline preview opened on a 12-megapixel camera JPEG: from showing the asset to the first sharp
// frame painted (the thumbnail shows at once; the file is decoded off the main thread at the size the
// view draws it), beside the reference of decoding the same JPEG whole with QImageReader alone. Each
// round starts with empty caches; the rounds follow the references, once the newly opened library has
// settled (measured first, they paid for its start-up work in the background).
#include "benchsupport.h"
#include "largelibraryfixture.h"

#include "browser/grid/assetgridservices.h"
#include "browser/grid/desktopservices.h"
#include "browser/preview/previewcontentview.h"
#include "browser/preview/previewimageloader.h"
#include "browser/preview/previewimageview.h"
#include "library/soundplayer.h"
#include "media/imagedecoder.h"
#include "library/thumbnailcache.h"
#include "library/thumbnailloader.h"

#include <QApplication>
#include <QEventLoop>
#include <QImageReader>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <cstdio>

using namespace tarvel;

namespace {

constexpr int rounds = 15;
constexpr double targetMs = 120;

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    NotificationCenter notifications;
    bench::LargeLibraryFixture library(notifications);
    if (!library.make(1) || !library.placeFile(library.ids.first())) {
        std::fprintf(stderr, "cannot make the library\n");
        return 1;
    }
    const Asset asset = library.manager->assets.get().first();
    const QString path = library.manager->assetFileURL(asset)->toLocalFile();
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bench::cameraJpeg()) <= 0)
            return 1;
    }

    ThumbnailCache cache;
    ThumbnailLoader loader(cache);
    AssetGridServices services{*library.manager, notifications, cache, loader, SystemClock::instance(),
                               SoundPlayer::silent(), DesktopServices::system(), AssetGridPrompts::messageBoxes(),
                               nullptr, {}};
    PreviewContentView view(services);
    view.resize(1440, 900);
    view.show();
    QCoreApplication::processEvents();

    QSize drawnPixels;
    const auto openPreview = [&] {
        view.clearContent();
        cache.removeAll();
        view.showAsset(asset);
        // Waits in an event loop, as the application does: a polling loop would take a core from the decode.
        QEventLoop waiting;
        QObject::connect(&view.imageLoader(), &PreviewImageLoader::pictureReady, &waiting, [&] {
            if (view.currentPicture().quality != PreviewPicture::Quality::thumbnail)
                waiting.quit();
        });
        waiting.exec();
        view.imageView().repaint(); // the first sharp frame, painted
        drawnPixels = view.currentPicture().image.size();
    };
    openPreview(); // a first opening outside the rounds: it tells the size the view decodes at

    QImage reference;
    const bench::RoundTimes whole = bench::timeRounds(rounds, [&] {
        QImageReader reader(path);
        reference = reader.read();
    });
    const int fitted = std::max(drawnPixels.width(), drawnPixels.height());
    const bench::RoundTimes reduced = bench::timeRounds(rounds, [&] { (void)ImageDecoder::decode(path, fitted); });
    // The same decode on a pool thread, waited for: what the hand-off to a worker costs on this machine now.
    const bench::RoundTimes pooled = bench::timeRounds(rounds, [&] {
        QtConcurrent::run([&path, fitted] { return ImageDecoder::decode(path, fitted).ok(); }).waitForFinished();
    });
    const bench::RoundTimes preview = bench::timeRounds(rounds, openPreview);

    std::printf("12-megapixel JPEG (%dx%d), preview of %dx%d, %d rounds, load average %.2f\n", reference.width(),
                reference.height(), view.width(), view.height(), rounds, bench::loadAverage());
    bench::printAgainstReference("preview: show to first sharp frame", preview, "QImageReader whole decode", whole);
    bench::printAgainstReference("preview: show to first sharp frame", preview, "decode at the view's size", reduced);
    bench::printAgainstReference("preview: show to first sharp frame", preview, "same decode on a pool thread", pooled);
    std::printf("first sharp picture decoded at %dx%d; target %.0f ms: %s\n", drawnPixels.width(), drawnPixels.height(),
                targetMs, preview.median <= targetMs ? "met" : "MISSED");
    QThreadPool::globalInstance()->waitForDone();
    return 0;
}
