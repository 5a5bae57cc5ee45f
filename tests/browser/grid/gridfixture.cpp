#include "gridfixture.h"

#include "support/imagefixtures.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

namespace tarvel::test {

void GridTest::SetUp() {
    // A failure here leaves SetUp() at once, with the loader still null.
    ASSERT_NO_FATAL_FAILURE(openNewLibrary(QStringLiteral("References"), LibraryColor::blue));
    loader = std::make_unique<ThumbnailLoader>(cache);
}

void GridTest::TearDown() {
    closeLibrary();
}

AssetGridServices GridTest::services() {
    return AssetGridServices{*manager, notifications, cache, *loader, clock, sounds, desktop, prompts, &undoStack, {}};
}

std::unique_ptr<AssetGridView> GridTest::makeGrid(QSize size) {
    auto grid = std::make_unique<AssetGridView>(services());
    grid->resize(size);
    grid->show();
    QCoreApplication::processEvents();
    grid->setAssets(liveAssets());
    return grid;
}

QList<Asset> GridTest::liveAssets() const {
    QList<Asset> live;
    for (const Asset &asset : manager->assets.get()) {
        if (!asset.isInTrash)
            live.append(asset);
    }
    return live;
}

Asset GridTest::addAsset(const QString &name, QSize pixels, FileType type, QColor color) {
    Asset asset;
    asset.id = Uuid::create();
    asset.name = name;
    asset.fileType = type;
    asset.width = pixels.width();
    asset.height = pixels.height();
    asset.dateAdded = clock.now();
    asset.dateModified = asset.dateAdded;
    const QString extension = type == FileType::video ? QStringLiteral("mp4") : QStringLiteral("png");
    // The path comes from name and type alone, so two images of one name would share a file.
    asset.filePath = QStringLiteral("2024/01/%1.%2").arg(name, extension);

    // The file is kept small while the asset keeps its full size: 300 by 6000 is written as 60 by
    // 1200.
    QImage image(pixels.scaled(pixels.boundedTo(QSize(1200, 1200)), Qt::KeepAspectRatio), QImage::Format_RGB32);
    image.fill(color);
    const QString file = QDir(manager->assetsDirectory()->toLocalFile()).filePath(asset.filePath);
    QDir().mkpath(QFileInfo(file).absolutePath());
    if (type != FileType::video) {
        EXPECT_TRUE(image.save(file));
    }
    const QString thumbnails = manager->thumbnailsDirectory()->toLocalFile();
    QDir().mkpath(thumbnails);
    // Smaller images are enlarged: 200 by 200 gets a thumbnail of 400 by 400.
    const QImage small = image.scaled(QSize(400, 400), Qt::KeepAspectRatio);
    EXPECT_TRUE(small.save(QDir(thumbnails).filePath(asset.id.toString() + QStringLiteral(".jpg"))));

    addToLibrary(asset);
    return asset;
}

Asset GridTest::addDrawing(const QString &name, const QByteArray &svg) {
    // addAsset() has written a PNG, which is swapped for the SVG. The asset stays 200 by 200,
    // whatever the drawing says.
    Asset asset = addAsset(name, QSize(200, 200), FileType::svg);
    const QDir assets(manager->assetsDirectory()->toLocalFile());
    QFile::remove(assets.filePath(asset.filePath));
    asset.filePath = QStringLiteral("2024/01/%1.svg").arg(name);
    EXPECT_TRUE(writeBytes(assets.filePath(asset.filePath), svg));
    manager->updateAsset(asset);
    return asset;
}

} // namespace tarvel::test
