#pragma once

#include "browser/grid/assetgridservices.h"
#include "browser/grid/assetgridview.h"
#include "browser/grid/desktopservices.h"
#include "browser/grid/recordingprompts.h"
#include "library/openlibraryfixture.h"
#include "library/soundplayer.h"
#include "library/thumbnailcache.h"
#include "library/thumbnailloader.h"
#include "support/recordingdesktop.h"

#include <QColor>
#include <QStringList>
#include <QUndoStack>

#include <functional>
#include <memory>

// What the grid tests share: a real library manager with an open library in a temporary folder (real
// database, real asset and thumbnail files), its own thumbnail cache and loader, a manual clock, and
// recording stand-ins for the desktop, the prompts and the sounds.
namespace tarvel::test {

class RecordingSounds final : public SoundPlayer {
public:
    void play(SoundEvent event) override { played.append(event); }
    QList<SoundEvent> played;
};

class GridTest : public OpenLibraryTest {
protected:
    void SetUp() override;
    void TearDown() override;

    AssetGridServices services();
    // A grid of `size`, shown on the offscreen screen, with the library's live assets.
    std::unique_ptr<AssetGridView> makeGrid(QSize size = QSize(432, 600));
    // The library's assets outside the trash, as the content view hands them over.
    QList<Asset> liveAssets() const;

    // An asset whose file and thumbnail exist: a flat image of `color` at `pixels`.
    Asset addAsset(const QString &name, QSize pixels, FileType type = FileType::image,
                   QColor color = QColor(90, 140, 200));
    // An SVG asset whose file holds `svg`, with the thumbnail addAsset gives.
    Asset addDrawing(const QString &name, const QByteArray &svg);

    ThumbnailCache cache{64 * 1024 * 1024};
    std::unique_ptr<ThumbnailLoader> loader;
    RecordingDesktop desktop;
    RecordingPrompts prompts;
    RecordingSounds sounds;
    QUndoStack undoStack;
};

} // namespace tarvel::test
