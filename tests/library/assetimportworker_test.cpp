/*
 * Runs the import worker against real files in a temporary folder and checks what it leaves on
 * disk, in the returned asset and on the console. A test writes a source file, passes it through
 * importWithWorker(), which blocks until the worker's future is done, and then compares the asset
 * with the copy that copyOf() finds. Global switches such as resizing are set on the shared
 * settings object before the import, while optimisation comes with the library settings of the
 * single call. Thumbnails are looked up by asset id, and progress or failure lines through the
 * console capture.
 */
#include "support/imagefixtures.h"
#include "importfixture.h"
#include "media/imagedecoder.h"
#include "library/importextensions.h"
#include "media/thumbnailfiles.h"
#include "platform/blockingwait.h"
#include "platform/consolecapture.h"
#include "storage/folderurl.h"
#include "support/ffmpegtool.h"
#include "support/qtprinters.h"
#include "support/requiredtool.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tarvel::test {
namespace {

// The worker on its own: a library folder without a manager.
class AssetImportWorkerTest : public ImportTest {
protected:
    // The member initialisers below have already set both paths when this body runs, so the
    // folders can be made here. The worker gets them as existing folders; the test that removes
    // the thumbnails folder shows what happens without one.
    AssetImportWorkerTest() {
        QDir().mkpath(assets);
        QDir().mkpath(thumbnails);
    }

    // Imports one file and waits for the result, for at most 30 seconds. Of what the worker
    // returns only the asset is handed on; a failure keeps its error text, so tests can check the
    // wording.
    Result<Asset> importWithWorker(const QString &source, const LibrarySettings &librarySettings = {},
                                   const ImportOptions &options = {}) {
        const Result<AssetImportWorker::Imported> imported =
            blockingWait(worker.importFile(QUrl::fromLocalFile(source), folderURL(assets), folderURL(thumbnails),
                                           librarySettings, options),
                         std::chrono::seconds(30));
        // The worker's result has another value type than this function's, so the error is wrapped
        // anew instead of being returned as it is.
        if (!imported)
            return Error{imported.error()};
        return imported->asset;
    }

    // Returns the files the worker finds, in its order, as paths relative to the source folder.
    // That keeps the temporary folder's name out of the expected lists.
    QStringList collect(const QStringList &paths) {
        QList<QUrl> locations;
        for (const QString &path : paths)
            locations.append(QUrl::fromLocalFile(path));
        QStringList files;
        for (const QUrl &file : blockingWait(worker.collectFiles(locations, ImportExtensions::supported())))
            files.append(QDir(sourcePath({})).relativeFilePath(file.toLocalFile()));
        return files;
    }

    // An asset's filePath is relative to the assets folder, so it has to be joined with it before
    // the copy can be read.
    QString copyOf(const Asset &asset) const { return QDir(assets).filePath(asset.filePath); }

    // Depends on the base class's folder, which is constructed before the members of this class.
    QString assets = folder.filePath(QStringLiteral("library/Library/Assets"));
    QString thumbnails = folder.filePath(QStringLiteral("library/Library/Thumbnails"));
    ConsoleCapture console;
};

TEST_F(AssetImportWorkerTest, collects_media_files_of_folders_and_sub_folders_once_each) {
    const QString a = writeFlatImage(QStringLiteral("drop/a.png"), {4, 4}, Qt::red);
    writeFlatImage(QStringLiteral("drop/b.PNG"), {4, 4}, Qt::red);
    writeFlatImage(QStringLiteral("drop/.hidden.jpg"), {4, 4}, Qt::red);
    writeSource(QStringLiteral("drop/notes.txt"), "notes");
    // Collecting goes by the extension alone: this text is listed as a movie although it could not
    // be played.
    writeSource(QStringLiteral("drop/sub/c.mov"), "not really a movie");
    const QString outside = writeFlatImage(QStringLiteral("outside.png"), {4, 4}, Qt::red);
    // The link carries a supported extension and points to a real picture, so its absence from the
    // result shows that links are left out.
    ASSERT_TRUE(QFile::link(outside, sourcePath(QStringLiteral("drop/link.png"))));

    const QString drop = sourcePath(QStringLiteral("drop"));
    // The missing path is skipped without an error. The file named directly comes first and is not
    // repeated when its folder is searched, and naming the folder twice adds nothing. Hidden files
    // and upper-case extensions count, notes.txt does not.
    EXPECT_EQ(collect({sourcePath(QStringLiteral("gone")), a, drop, drop}),
              QStringList({QStringLiteral("drop/a.png"), QStringLiteral("drop/.hidden.jpg"),
                           QStringLiteral("drop/b.PNG"), QStringLiteral("drop/sub/c.mov")}));
}

TEST_F(AssetImportWorkerTest, a_name_taken_in_the_month_folder_gets_the_next_free_number) {
    const QString month = QDir(assets).filePath(QString::fromLatin1(importMonth));
    QDir().mkpath(month);
    writeBytes(QDir(month).filePath(QStringLiteral("shot.png")), "taken");
    // With shot.png and shot-1.png both taken, the first free name is shot-2.png.
    writeBytes(QDir(month).filePath(QStringLiteral("shot-1.png")), "taken");
    const QString source = writeFlatImage(QStringLiteral("shot.png"), {40, 30}, Qt::blue);
    const QByteArray sourceBytes = readBytes(source);

    const Result<Asset> asset = importWithWorker(source);
    ASSERT_TRUE(asset) << asset.error().toStdString();
    // The number becomes part of the asset's name too, not just of its file name.
    EXPECT_EQ(asset->name, QStringLiteral("shot-2"));
    EXPECT_EQ(asset->filePath, QStringLiteral("2025/03/shot-2.png"));
    EXPECT_EQ(readBytes(copyOf(*asset)), sourceBytes);
    // The copy is not the import yet: the library says the file is imported once its row is stored.
    EXPECT_FALSE(console.contains(QStringLiteral("✅ Imported: ") + copyOf(*asset)));

    const Result<Asset> again = importWithWorker(source);
    ASSERT_TRUE(again);
    // The first import's copy now holds shot-2.png, so the same source goes one number further and
    // becomes an asset of its own, with its own id.
    EXPECT_EQ(again->filePath, QStringLiteral("2025/03/shot-3.png"));
    EXPECT_NE(again->id, asset->id);
    // Importing copies: the source must be unchanged after both runs.
    EXPECT_EQ(readBytes(source), sourceBytes);
}

TEST_F(AssetImportWorkerTest, a_numbered_name_keeps_percent_signs_of_the_source_name) {
    // Placeholders of a formatted text must never come from the name itself.
    for (const QString &name : {QStringLiteral("sale%2Cbanner.png"), QStringLiteral("shot%1%3%4.jpg")}) {
        // A picture's bytes, read by their content whatever the name says: a file whose picture cannot be made
        // (these bytes under a video's name, once a video of 0 x 0) is not imported.
        const QString source = writeSource(name, encoded(flatImage({8, 8}, Qt::green), "png"));
        // completeBaseName() reaches to the last dot, so the expected second name is, for example,
        // sale%2Cbanner-1.png.
        const QFileInfo info(name);
        const Result<Asset> first = importWithWorker(source);
        // Only the second import needs a number, and so goes through the code that puts one into
        // the name.
        const Result<Asset> second = importWithWorker(source);
        ASSERT_TRUE(first && second) << name.toStdString();
        EXPECT_EQ(first->filePath, QStringLiteral("2025/03/") + name);
        EXPECT_EQ(second->filePath,
                  QStringLiteral("2025/03/") + info.completeBaseName() + QStringLiteral("-1.") + info.suffix());
        EXPECT_EQ(second->name, info.completeBaseName() + QStringLiteral("-1"));
        // Both copies hold the same bytes, so the number in the name must not change the detected
        // type.
        EXPECT_EQ(second->fileType, first->fileType);
    }
}

TEST_F(AssetImportWorkerTest, a_file_name_from_outside_becomes_one_safe_name) {
    // A line break is legal in a file name on Unix-like systems, but would split every console
    // line or list that shows the name. The import turns it into a hyphen.
    const QString source = writeFlatImage(QStringLiteral("line\nbreak.png"), {8, 8}, Qt::green);
    const Result<Asset> asset = importWithWorker(source);
    ASSERT_TRUE(asset) << asset.error().toStdString();
    EXPECT_EQ(asset->filePath, QStringLiteral("2025/03/line-break.png"));
    EXPECT_TRUE(QFileInfo::exists(copyOf(*asset)));
}

TEST_F(AssetImportWorkerTest, the_new_asset_describes_the_copy_and_takes_the_options) {
    const QString source = writeFlatImage(QStringLiteral("Logo.png"), {300, 200}, Qt::red);
    ImportOptions options;
    options.folderID = Uuid::create();
    options.tagIDs = {Uuid::create(), Uuid::create()};
    options.markAsFavorite = true;
    options.sourceURL = QUrl(QStringLiteral("https://example.com/page"));
    options.sourceTitle = QString();
    options.notes = QStringLiteral("from the brief");

    const Result<Asset> asset = importWithWorker(source, {}, options);
    ASSERT_TRUE(asset) << asset.error().toStdString();
    EXPECT_EQ(asset->name, QStringLiteral("Logo"));
    EXPECT_EQ(asset->fileType, FileType::image);
    // The import computes no digest. Assets without one are what duplicateHashCandidates() picks
    // out for hashing later.
    EXPECT_TRUE(asset->fileHash.isEmpty());
    // The size is that of the copy, which matters once resizing or optimisation makes it differ
    // from the source.
    EXPECT_EQ(asset->fileSize, QFileInfo(copyOf(*asset)).size());
    EXPECT_EQ(asset->width, 300);
    EXPECT_EQ(asset->height, 200);
    // A still picture has no duration at all, rather than one of zero.
    EXPECT_FALSE(asset->duration);
    EXPECT_EQ(asset->folderIDs, QList<Uuid>({*options.folderID}));
    EXPECT_EQ(asset->tagIDs, options.tagIDs);
    EXPECT_TRUE(asset->isFavorite);
    EXPECT_FALSE(asset->isInTrash);
    EXPECT_EQ(asset->notes, QStringLiteral("from the brief"));
    EXPECT_EQ(asset->sourceURL, options.sourceURL);
    EXPECT_FALSE(asset->sourceTitle); // an empty title is no title
    EXPECT_TRUE(isFlatPaletteOf(asset->colorPalette, Qt::red))
        << asset->colorPalette.join(u' ').toStdString();
    // Both dates come from the worker's clock, which the test controls, so they can be compared
    // exactly.
    EXPECT_EQ(asset->dateAdded, workerClock.now());
    EXPECT_EQ(asset->dateModified, workerClock.now());
    EXPECT_TRUE(QFileInfo::exists(ThumbnailFiles::smallFilePath(thumbnails, asset->id)));
    // The import makes just the small thumbnail; the large one must not exist yet.
    EXPECT_FALSE(QFileInfo::exists(ThumbnailFiles::largeFilePath(thumbnails, asset->id)));
}

TEST_F(AssetImportWorkerTest, without_a_thumbnails_folder_the_asset_comes_without_thumbnail_or_palette) {
    // Removes the folder the constructor made. A missing thumbnails folder must not fail the
    // import, and the worker must not create it again.
    QDir(thumbnails).removeRecursively();
    const Result<Asset> asset = importWithWorker(writeFlatImage(QStringLiteral("a.png"), {20, 20}, Qt::red));
    ASSERT_TRUE(asset);
    EXPECT_TRUE(asset->colorPalette.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(thumbnails));
}

TEST_F(AssetImportWorkerTest, a_source_that_cannot_be_copied_fails_and_leaves_nothing) {
    const Result<Asset> asset = importWithWorker(sourcePath(QStringLiteral("vanished.png")));
    ASSERT_FALSE(asset);
    // Only the start of the message is fixed here; what follows the colon may differ.
    EXPECT_TRUE(asset.error().startsWith(QStringLiteral("Could not copy the file: ")))
        << asset.error().toStdString();
    // A failed copy must not leave a partial file in the month folder, where it would take up a
    // name.
    EXPECT_TRUE(QDir(QDir(assets).filePath(QString::fromLatin1(importMonth))).isEmpty());
}

TEST_F(AssetImportWorkerTest, an_animated_gif_plays_for_its_first_delay_times_its_frames) {
    QList<QImage> frames;
    // Hues from 0 to 330 in steps of 30 give twelve frames that all differ.
    for (int i = 0; i < 12; ++i)
        frames.append(flatImage({16, 12}, QColor::fromHsv(i * 30, 255, 255)));
    const Result<Asset> gifAsset = importWithWorker(writeSource(QStringLiteral("spin.gif"), gif(frames, 10)));
    ASSERT_TRUE(gifAsset);
    EXPECT_EQ(gifAsset->fileType, FileType::gif);
    EXPECT_EQ(gifAsset->width, 16);
    EXPECT_EQ(gifAsset->height, 12);
    ASSERT_TRUE(gifAsset->duration);
    // GIF delays count hundredths of a second: 12 frames of 10 each make 12 x 0.1 = 1.2 seconds.
    EXPECT_NEAR(*gifAsset->duration, 1.2, 1e-9);

    const MediaInfo png =
        AssetImportWorker::mediaInfo(writeFlatImage(QStringLiteral("still.png"), {5, 6}, Qt::red));
    // The same function gives a still picture its size but no duration.
    EXPECT_EQ(png, (MediaInfo{5, 6, std::nullopt}));
}

TEST_F(AssetImportWorkerTest, a_video_gets_its_size_duration_and_a_poster_thumbnail) {
    // The fixture is made with ffmpeg at run time, so without the tool the test is skipped rather
    // than failed.
    if (ffmpegProgram().isEmpty())
        SKIP_WITHOUT_TOOL("the ffmpeg tool, to make video fixtures");
    const QString video = sourcePath(QStringLiteral("clip.mp4"));
    // ffmpeg does not create the folder of its output file, so it has to exist first.
    QDir().mkpath(QFileInfo(video).absolutePath());
    ASSERT_TRUE(writeTestVideo(video, QStringLiteral("testsrc=size=160x90:rate=25:duration=1")));

    const Result<Asset> asset = importWithWorker(video);
    ASSERT_TRUE(asset) << asset.error().toStdString();
    EXPECT_EQ(asset->fileType, FileType::video);
    EXPECT_EQ(asset->width, 160);
    EXPECT_EQ(asset->height, 90);
    ASSERT_TRUE(asset->duration);
    // The container's duration may be off by a frame or so, hence the wide tolerance; one frame at
    // 25 per second lasts 0.04 seconds.
    EXPECT_NEAR(*asset->duration, 1.0, 0.1);
    const std::optional<ImageProbe> thumbnail =
        ImageDecoder::probe(ThumbnailFiles::smallFilePath(thumbnails, asset->id));
    ASSERT_TRUE(thumbnail);
    // The poster keeps the video's full frame: 160x90 is neither cropped nor scaled.
    EXPECT_EQ(thumbnail->size, QSize(160, 90));
    EXPECT_FALSE(asset->colorPalette.isEmpty());
    EXPECT_TRUE(console.contains(QStringLiteral("✅ Generated video thumbnail: ") + asset->id.toString() +
                                 QStringLiteral(".jpg")));
}

TEST_F(AssetImportWorkerTest, resize_on_import_scales_wide_images_down_to_the_chosen_width) {
    settings.resizeOnImport.set(true);
    const QString source = writeImage(QStringLiteral("photo.jpg"), busyImage({4000, 3000}), "jpeg", 90);
    const QByteArray sourceBytes = readBytes(source);

    const Result<Asset> asset = importWithWorker(source);
    ASSERT_TRUE(asset) << asset.error().toStdString();
    EXPECT_EQ(asset->width, 1920);
    // The height follows the width in proportion: 3000 x 1920 / 4000 = 1440.
    EXPECT_EQ(asset->height, 1440);
    EXPECT_EQ(asset->fileSize, QFileInfo(copyOf(*asset)).size());
    // Probes the file itself, so that the asset's size cannot be right while the copy still has
    // the old pixels.
    EXPECT_EQ(ImageDecoder::probe(copyOf(*asset))->size, QSize(1920, 1440));
    EXPECT_TRUE(console.contains(QStringLiteral("📐 Resized: photo.jpg from 4000x3000 to 1920x1440")));
    EXPECT_EQ(readBytes(source), sourceBytes);

    // The worker is the same as before, so the new width must be read at each import: 3000 x 2048
    // / 4000 = 1536.
    settings.maxImportWidth.set(MaxImportWidth::w2048);
    const Result<Asset> wider = importWithWorker(source);
    ASSERT_TRUE(wider);
    EXPECT_EQ(wider->width, 2048);
    EXPECT_EQ(wider->height, 1536);
}

TEST_F(AssetImportWorkerTest, the_resize_line_names_the_file_as_it_is) {
    settings.resizeOnImport.set(true);
    const Result<Asset> asset =
        importWithWorker(writeFlatImage(QStringLiteral("wide%2%3.png"), {2000, 100}, Qt::red));
    ASSERT_TRUE(asset) << asset.error().toStdString();
    // The percent signs in the name must not be taken for placeholders when the sizes are filled
    // in. The height is 100 x 1920 / 2000 = 96.
    EXPECT_TRUE(console.contains(QStringLiteral("📐 Resized: wide%2%3.png from 2000x100 to 1920x96")));
}

TEST_F(AssetImportWorkerTest, resize_on_import_leaves_narrow_images_and_gifs_alone) {
    settings.resizeOnImport.set(true);
    // One picture is exactly at the limit, which does not count as too wide; the other is a GIF
    // well above it, which is exempt because of its type.
    struct Case {
        QString name;
        QByteArray bytes;
        QSize size;
    };
    const QList<Case> cases = {
        {QStringLiteral("exact.png"), encoded(flatImage({1920, 10}, Qt::red), "png"), {1920, 10}},
        {QStringLiteral("wide.gif"), gif({flatImage({2500, 4}, Qt::red)}, 10), {2500, 4}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const Result<Asset> asset = importWithWorker(writeSource(c.name, c.bytes));
        ASSERT_TRUE(asset);
        EXPECT_EQ(QSize(asset->width, asset->height), c.size);
        // Equal bytes prove more than an equal size: the copy was not even decoded and written
        // again.
        EXPECT_EQ(readBytes(copyOf(*asset)), c.bytes);
    }
    // Leaving a file alone is not worth a line: neither a resize nor a warning may be printed.
    for (const QString &line : console.lines())
        EXPECT_FALSE(line.startsWith(QStringLiteral("📐")) || line.startsWith(QStringLiteral("⚠️")))
            << line.toStdString();
}

TEST_F(AssetImportWorkerTest, an_image_too_flat_to_resize_is_reported_and_kept) {
    // Scaled to a width of 1920, the height would be 1 x 1920 / 5000 = 0.384, less than one pixel,
    // so there is no picture to draw into.
    const QString source = writeFlatImage(QStringLiteral("line.png"), {5000, 1}, Qt::red);
    const QString copy = QDir(assets).filePath(QStringLiteral("line.png"));
    // The resize step is called directly, so the test puts the copy in place that an import would
    // have made.
    QFile::copy(source, copy);

    EXPECT_FALSE(AssetImportWorker::resizeImageIfNeeded(copy, 1920));
    EXPECT_TRUE(console.contains(QStringLiteral("⚠️ Failed to create graphics context for line.png")));
    // The file is only replaced by a finished result; on failure it keeps its original bytes.
    EXPECT_EQ(readBytes(copy), readBytes(source));
}

TEST_F(AssetImportWorkerTest, optimisation_reencodes_the_copies_of_photos_but_not_webp_or_gif) {
    // This switch belongs to the library and travels with the call, unlike the resize switch,
    // which sits in the shared settings.
    LibrarySettings optimizing;
    optimizing.autoOptimizeOnImport = true;
    // Quality 100 on a busy picture leaves plenty of bytes to save, so encoding it again has to
    // give a smaller file.
    const QString photo = writeImage(QStringLiteral("PHOTO.JPG"), busyImage({800, 600}), "jpeg", 100);

    const Result<Asset> asset = importWithWorker(photo, optimizing);
    ASSERT_TRUE(asset);
    EXPECT_LT(asset->fileSize, QFileInfo(photo).size());
    // The size must be taken after the optimisation, or the asset would still carry the larger
    // one.
    EXPECT_EQ(asset->fileSize, QFileInfo(copyOf(*asset)).size());
    EXPECT_TRUE(std::any_of(console.lines().cbegin(), console.lines().cend(), [](const QString &line) {
        return line.startsWith(QStringLiteral("📦 Auto-optimized: Saved "));
    }));

    // Drops the photo's own line, so that the check below sees just what the WebP and GIF imports
    // print.
    console.clear();
    ASSERT_TRUE(
        importWithWorker(writeImage(QStringLiteral("a.webp"), busyImage({100, 80}), "webp"), optimizing));
    ASSERT_TRUE(
        importWithWorker(writeSource(QStringLiteral("b.gif"), gif({busyImage({30, 20})}, 10)), optimizing));
    for (const QString &line : console.lines())
        EXPECT_FALSE(line.startsWith(QStringLiteral("📦"))) << line.toStdString();
}

} // namespace
} // namespace tarvel::test
