#include "importfixture.h"
#include "library/librarynotification.h"
#include "media/imagedecoder.h"
#include "media/thumbnailfiles.h"
#include "platform/blockingwait.h"
#include "platform/consolecapture.h"
#include "storage/librarydatabase.h"
#include "support/ffmpegtool.h"
#include "support/imagefixtures.h"
#include "support/newfiletestseam.h"
#include "support/poolstart.h"
#include "support/qtprinters.h"
#include "support/requiredtool.h"
#include "support/sampleasset.h"
#include "support/semaphore.h"
#include "support/wholecharacters.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QScopeGuard>
#include <QThreadPool>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>

namespace tarvel::test {
namespace {

using namespace std::chrono_literals;

// (current, total, isImporting) of one "importProgressChanged".
struct ProgressPost {
    qint64 current = 0;
    qint64 total = 0;
    bool isImporting = false;
    bool operator==(const ProgressPost &) const = default;
};

void PrintTo(const ProgressPost &post, std::ostream *out) {
    *out << '(' << post.current << ", " << post.total << ", " << post.isImporting << ')';
}

// Keeps every thread of the global pool busy until released (at the latest when it goes).
class BusyGlobalPool final {
public:
    BusyGlobalPool() {
        for (int thread = 0; thread < m_threads; ++thread) {
            startOnPool(*QThreadPool::globalInstance(), [gate = m_gate] {
                gate->busy.release();
                gate->released.acquire();
            });
        }
        m_gate->busy.acquire(m_threads);
    }
    ~BusyGlobalPool() { release(); }
    Q_DISABLE_COPY_MOVE(BusyGlobalPool)

    void release() {
        m_gate->released.release(m_threads - m_releasedCount);
        m_releasedCount = m_threads;
    }

private:
    struct Gate {
        test::Semaphore busy;
        test::Semaphore released;
    };
    const std::shared_ptr<Gate> m_gate = std::make_shared<Gate>();
    const int m_threads = QThreadPool::globalInstance()->maxThreadCount();
    int m_releasedCount = 0;
};

class LibraryManagerImportTest : public ImportTest {
protected:
    LibraryManagerImportTest() {
        notifications.observe(
            LibraryNotification::importProgressChanged, &observer, [this](const Notification &posted) {
                EXPECT_EQ(posted.object, nullptr);
                progressPosts.append({posted.userInfo.value(QStringLiteral("current")).toLongLong(),
                                      posted.userInfo.value(QStringLiteral("total")).toLongLong(),
                                      posted.userInfo.value(QStringLiteral("isImporting")).toBool()});
                onProgress();
            });
    }

    Asset assetNamed(const QString &name) const {
        for (const Asset &asset : manager->assets.get()) {
            if (asset.name == name)
                return asset;
        }
        ADD_FAILURE() << "no asset " << name.toStdString();
        return {};
    }

    AssetList storedAssets() { return *blockingWait(database.fetchAllAssets()); }

    // A library left by an earlier session: thousands of assets, and one for each of `missing`, a name in
    // the import month whose file is gone.
    Library storedLargeLibrary(const QStringList &missing) {
        const Library library = makeLibrary(QStringLiteral("Large"));
        QList<Asset> stored;
        for (int number = 0; number < 4000; ++number) {
            const QString name = QStringLiteral("asset-%1").arg(number);
            stored.append(plainImageAsset(name, QStringLiteral("2024/01/") + name + QStringLiteral(".png"), clock.now()));
        }
        for (const QString &name : missing)
            stored.append(plainImageAsset(name, QStringLiteral("2025/03/") + name, clock.now()));
        LibraryDatabase written;
        EXPECT_TRUE(written.openDatabase(library.databaseURL()));
        EXPECT_TRUE(written.insertAssets(stored));
        return library;
    }

    QList<ProgressPost> progressPosts;
    std::function<void()> onProgress = [] {
    };
};

TEST_F(LibraryManagerImportTest, a_folder_of_mixed_media_becomes_assets_with_files_thumbnails_and_rows) {
    if (ffmpegProgram().isEmpty())
        SKIP_WITHOUT_TOOL("the ffmpeg tool, to make the folder's video");
    openNewLibrary(QStringLiteral("Mixed"));
    writeFlatImage(QStringLiteral("mixed/red.png"), {300, 200}, Qt::red);
    writeFlatImage(QStringLiteral("mixed/more/red.png"), {30, 20}, Qt::blue);
    writeImage(QStringLiteral("mixed/photo.jpg"), busyImage({640, 480}), "jpeg", 90);
    writeImage(QStringLiteral("mixed/flat.jpeg"), flatImage({320, 240}, QColor(0x30, 0xA0, 0x50)), "jpeg",
               90);
    writeFlatImage(QStringLiteral("mixed/page.png"), {600, 3000}, QColor(0x20, 0x40, 0x60));
    writeSource(QStringLiteral("mixed/spin.gif"),
                gif({flatImage({16, 12}, Qt::yellow), flatImage({16, 12}, Qt::cyan)}, 25));
    writeSource(QStringLiteral("mixed/readme.txt"), "not media");
    ASSERT_TRUE(writeTestVideo(sourcePath(QStringLiteral("mixed/clip.mp4")),
                               QStringLiteral("testsrc=size=160x90:rate=25:duration=1")));

    importFiles({sourcePath(QStringLiteral("mixed"))});

    const AssetList assets = manager->assets.get();
    ASSERT_EQ(assets.size(), 7);
    QStringList paths;
    for (const Asset &asset : assets) {
        SCOPED_TRACE(asset.filePath.toStdString());
        paths.append(asset.filePath);
        EXPECT_TRUE(QFileInfo(assetFile(asset)).isFile());
        EXPECT_EQ(asset.fileSize, QFileInfo(assetFile(asset)).size());
        EXPECT_TRUE(QFileInfo::exists(ThumbnailFiles::smallFilePath(thumbnailsFolder(), asset.id)));
        EXPECT_EQ(QFileInfo::exists(ThumbnailFiles::largeFilePath(thumbnailsFolder(), asset.id)),
                  asset.name == QStringLiteral("page"));
        EXPECT_FALSE(asset.colorPalette.isEmpty());
        EXPECT_TRUE(asset.fileHash.isEmpty());
    }
    // The folder's files in path order: "more/red.png" comes first and takes the name, the other "red.png"
    // becomes "red-1.png".
    const QStringList expectedPaths = {QStringLiteral("2025/03/clip.mp4"),  QStringLiteral("2025/03/flat.jpeg"),
                                       QStringLiteral("2025/03/red.png"),   QStringLiteral("2025/03/page.png"),
                                       QStringLiteral("2025/03/photo.jpg"), QStringLiteral("2025/03/red-1.png"),
                                       QStringLiteral("2025/03/spin.gif")};
    EXPECT_EQ(paths, expectedPaths);

    EXPECT_TRUE(isFlatPaletteOf(assetNamed(QStringLiteral("red")).colorPalette, Qt::blue));
    EXPECT_TRUE(isFlatPaletteOf(assetNamed(QStringLiteral("red-1")).colorPalette, Qt::red));
    const Asset flat = assetNamed(QStringLiteral("flat"));
    EXPECT_EQ(QSize(flat.width, flat.height), QSize(320, 240));
    EXPECT_TRUE(closeTo(QColor(flat.colorPalette.value(0)).rgb(), QColor(0x30, 0xA0, 0x50), 4));
    const Asset page = assetNamed(QStringLiteral("page"));
    EXPECT_EQ(QSize(page.width, page.height), QSize(600, 3000));
    EXPECT_EQ(ImageDecoder::probe(ThumbnailFiles::largeFilePath(thumbnailsFolder(), page.id))->size,
              QSize(600, 3000));
    EXPECT_EQ(ImageDecoder::probe(ThumbnailFiles::smallFilePath(thumbnailsFolder(), page.id))->size,
              QSize(360, 1200));
    EXPECT_NEAR(assetNamed(QStringLiteral("spin")).duration.value_or(0), 0.5, 1e-9);
    const Asset clip = assetNamed(QStringLiteral("clip"));
    EXPECT_EQ(QSize(clip.width, clip.height), QSize(160, 90));
    EXPECT_NEAR(clip.duration.value_or(0), 1.0, 0.1);

    QList<Uuid> storedIDs;
    for (const Asset &stored : storedAssets()) {
        storedIDs.append(stored.id);
        EXPECT_EQ(stored.filePath, assetNamed(stored.name).filePath);
        EXPECT_EQ(stored.colorPalette, assetNamed(stored.name).colorPalette);
    }
    EXPECT_EQ(storedIDs.size(), assets.size());
    for (const Asset &asset : assets)
        EXPECT_TRUE(storedIDs.contains(asset.id));
}

TEST_F(LibraryManagerImportTest, a_run_posts_its_progress_at_the_start_after_each_file_and_at_the_end) {
    openNewLibrary(QStringLiteral("Progress"));
    for (const char *name : {"a.png", "b.png", "c.png"})
        writeFlatImage(QStringLiteral("three/") + QLatin1String(name), {10, 10}, Qt::red);
    writeSource(QStringLiteral("three/notes.txt"), "text");
    QList<double> fractions;
    onProgress = [this, &fractions] {
        fractions.append(manager->importProgress.get());
    };

    importFiles({sourcePath(QStringLiteral("three"))});

    EXPECT_EQ(progressPosts,
              QList<ProgressPost>({{0, 3, true}, {1, 3, true}, {2, 3, true}, {3, 3, true}, {0, 0, false}}));
    EXPECT_EQ(fractions, QList<double>({0.0, 1.0 / 3, 2.0 / 3, 1.0, 0.0}));
    EXPECT_EQ(manager->assets.get().size(), 3);
    EXPECT_FALSE(manager->isImporting.get());

    // The change signal waits for 0.2 s of quiet.
    EXPECT_EQ(postsOf(LibraryNotification::libraryAssetsDidChange), 0);
    clock.advance(200ms);
    EXPECT_EQ(postsOf(LibraryNotification::libraryAssetsDidChange), 1);
}

TEST_F(LibraryManagerImportTest, a_file_that_fails_is_printed_and_the_run_goes_on) {
    openNewLibrary(QStringLiteral("Gaps"));
    const QStringList files = {writeFlatImage(QStringLiteral("a.png"), {10, 10}, Qt::red),
                               writeFlatImage(QStringLiteral("b.png"), {10, 10}, Qt::red),
                               writeFlatImage(QStringLiteral("c.png"), {10, 10}, Qt::red)};
    // The second file disappears after the first was imported.
    onProgress = [&files, this] {
        if (progressPosts.last() == ProgressPost{1, 3, true})
            QFile::remove(files[1]);
    };

    importFiles(files);

    EXPECT_EQ(progressPosts.last(), (ProgressPost{0, 0, false}));
    EXPECT_EQ(progressPosts.size(), 5);
    EXPECT_EQ(manager->assets.get().size(), 2);
    const QStringList events = log.events();
    const auto failure = std::find_if(events.cbegin(), events.cend(), [](const QString &line) {
        return line.startsWith(QStringLiteral("❌ Failed to import b.png: Could not copy the file: "));
    });
    EXPECT_NE(failure, events.cend()) << events.join(u'\n').toStdString();
}

// A file named as a picture whose size no reader can tell is not stored as a row of 0 x 0, which nothing
// could show or copy: the import refuses it with the reason the decoder gives, and keeps nothing of it.
TEST_F(LibraryManagerImportTest, a_picture_whose_size_cannot_be_read_is_refused_with_the_reason) {
    openNewLibrary(QStringLiteral("Sizes"));
    const QString notes = writeSource(QStringLiteral("notes.png"), "not an image at all");

    const Result<Asset> imported = importFile(notes);

    ASSERT_FALSE(imported);
    EXPECT_EQ(imported.error(), QStringLiteral("The picture cannot be read: Unsupported image format"));
    EXPECT_TRUE(manager->assets.get().isEmpty());
    expectEveryFileWithItsAsset();
}

// Files whose headers read and whose pictures do not: a PNG with no pixel data, half a PNG (libpng fails at
// the cut, as Qt's reader fails with it), a text under a video's name, a recording cut off before its index.
// Each is refused with its reader's reason, and the copy, thumbnails and row the import wrote go with it.
// Half a JPEG is a picture: its reader gives the rows it holds and fills the rest, as viewers show it.
TEST_F(LibraryManagerImportTest, a_file_whose_picture_cannot_be_made_is_refused_and_keeps_nothing) {
    if (ffmpegProgram().isEmpty())
        SKIP_WITHOUT_TOOL("the ffmpeg tool, to make the recording cut off");
    openNewLibrary(QStringLiteral("Broken"));
    ASSERT_TRUE(QDir().mkpath(sourcePath(QString())));
    const QByteArray png = encoded(busyImage({200, 150}), "png");
    const QByteArray jpeg = encoded(busyImage({200, 150}), "jpeg", 90);
    const QString recording = sourcePath(QStringLiteral("recording.mp4"));
    ASSERT_TRUE(writeTestVideo(recording, QStringLiteral("testsrc=size=160x90:rate=25:duration=1")));
    const QByteArray video = readBytes(recording);
    const QString cutShort = QStringLiteral("The picture cannot be read: the file ends before its picture does");
    const QString unopened = QStringLiteral("The video cannot be opened: ");
    struct Case {
        const char *name;
        QByteArray bytes;
        std::optional<QString> refusal; // the whole reason, or how it starts for FFmpeg's; none: imported
    };
    const QList<Case> cases{
        {"trunc_hdr.png", png.left(png.indexOf("IDAT") + 4), cutShort},
        {"half.png", png.left(png.size() / 2), cutShort},
        {"header.png", png.left(png.indexOf("IHDR") + 21), cutShort},
        {"notes.mov", "a text, not a film\n", unopened},
        {"cut.mp4", video.left(video.size() / 2), unopened},
        {"half.jpg", jpeg.left(jpeg.size() / 2), std::nullopt},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        const qsizetype before = manager->assets.get().size();

        const Result<Asset> imported = importFile(writeSource(QLatin1String(test.name), test.bytes));

        if (!test.refusal) {
            ASSERT_TRUE(imported) << imported.error().toStdString();
            EXPECT_EQ(QSize(imported->width, imported->height), QSize(200, 150));
        } else {
            ASSERT_FALSE(imported);
            EXPECT_TRUE(imported.error().startsWith(*test.refusal)) << imported.error().toStdString();
            EXPECT_GT(imported.error().size(), unopened.size()) << imported.error().toStdString();
            EXPECT_EQ(manager->assets.get().size(), before);
        }
        expectEveryFileWithItsAsset();
    }
    EXPECT_EQ(storedAssets().size(), manager->assets.get().size());
}

// A picture its reader will not decode for the reader's own limit (here an allocation limit made small) says
// nothing of the file: it is imported with its size and without a thumbnail, as a drawing too costly to draw.
TEST_F(LibraryManagerImportTest, a_picture_beyond_the_readers_allocation_limit_is_kept) {
    openNewLibrary(QStringLiteral("Limits"));
    const QString large = writeImage(QStringLiteral("large.png"), busyImage({1000, 400}), "png");
    QImageReader::setAllocationLimit(1);
    const auto restored = qScopeGuard([] { QImageReader::setAllocationLimit(ImageDecoder::allocationLimitMiB); });

    const Result<Asset> imported = importFile(large);

    ASSERT_TRUE(imported) << imported.error().toStdString();
    EXPECT_EQ(QSize(imported->width, imported->height), QSize(1000, 400));
    EXPECT_FALSE(QFileInfo::exists(ThumbnailFiles::smallFilePath(thumbnailsFolder(), imported->id)));
    EXPECT_EQ(storedAssets().size(), 1);
}

// A row the library's database refuses is told in a sentence of ours that keeps the database's own reason.
TEST_F(LibraryManagerImportTest, a_row_the_database_refuses_is_told_in_a_sentence_with_its_reason) {
    const Library library = openNewLibrary(QStringLiteral("Refusing"));
    close();
    runSqlOn(library, QStringLiteral("CREATE TRIGGER refuseAssets BEFORE INSERT ON assets "
                                     "BEGIN SELECT RAISE(ABORT, 'no room for rows'); END"));
    ASSERT_TRUE(open(library));

    const Result<Asset> imported = importFile(writeFlatImage(QStringLiteral("shot.png"), {10, 10}, Qt::red));

    ASSERT_FALSE(imported);
    EXPECT_TRUE(imported.error().startsWith(QStringLiteral("The library's database could not store the file (")))
        << imported.error().toStdString();
    EXPECT_TRUE(imported.error().contains(QStringLiteral("no room for rows"))) << imported.error().toStdString();
}

// A video of sound alone has no size to store either: the import refuses it, saying why, and keeps nothing of it.
TEST_F(LibraryManagerImportTest, a_video_without_a_picture_stream_is_refused_with_the_reason) {
    if (ffmpegProgram().isEmpty())
        SKIP_WITHOUT_TOOL("the ffmpeg tool, to make the video of sound alone");
    openNewLibrary(QStringLiteral("Sound"));
    ASSERT_TRUE(QDir().mkpath(sourcePath(QString())));
    const QString sound = sourcePath(QStringLiteral("sound.mp4"));
    ASSERT_TRUE(writeTestVideo(sound, QStringLiteral("sine=frequency=440:duration=0.5"), {"-c:a", "aac"}));

    const Result<Asset> imported = importFile(sound);

    ASSERT_FALSE(imported);
    EXPECT_EQ(imported.error(), QStringLiteral("The file has no picture stream"));
    EXPECT_TRUE(manager->assets.get().isEmpty());
    expectEveryFileWithItsAsset();
}

// The console says a file is imported only once it is: a drawing cut off is copied, then refused.
TEST_F(LibraryManagerImportTest, a_file_refused_after_its_copy_is_never_said_to_be_imported) {
    openNewLibrary(QStringLiteral("Said"));
    ASSERT_TRUE(waitUntil([this] { return !manager->isEmbeddingCacheLoading.get(); }));
    const QString cut = writeSource(QStringLiteral("cut.svg"),
                                    "<svg xmlns='http://www.w3.org/2000/svg' width='120' height='80'>"
                                    "<rect x='4' y='4' width='112' height='72' fill='#2d6cdf'/><circle cx='60' cy");
    log.clear();

    importFiles({cut});

    EXPECT_TRUE(manager->assets.get().isEmpty());
    const QStringList events = orderedEvents();
    EXPECT_TRUE(std::any_of(events.cbegin(), events.cend(), [](const QString &line) {
        return line.startsWith(QStringLiteral("❌ Failed to import cut.svg: "));
    })) << events.join(u'\n').toStdString();
    EXPECT_FALSE(std::any_of(events.cbegin(), events.cend(), [](const QString &line) {
        return line.startsWith(QStringLiteral("✅ Imported"));
    })) << events.join(u'\n').toStdString();
}

TEST_F(LibraryManagerImportTest, nothing_to_import_posts_and_prints_nothing) {
    const QString text = writeSource(QStringLiteral("only/notes.txt"), "text");
    importFiles({sourcePath(QStringLiteral("only"))}); // no library open
    openNewLibrary(QStringLiteral("Quiet"));
    ASSERT_TRUE(waitUntil([this] { return !manager->isEmbeddingCacheLoading.get(); }));
    log.clear();

    importFiles({});
    importFiles({sourcePath(QStringLiteral("only")), text, sourcePath(QStringLiteral("missing.png"))});

    EXPECT_TRUE(progressPosts.isEmpty());
    EXPECT_TRUE(orderedEvents().isEmpty()) << orderedEvents().join(u'\n').toStdString();
}

TEST_F(LibraryManagerImportTest, each_imported_asset_is_saved_counted_and_queued_for_analysis) {
    openNewLibrary(QStringLiteral("Queue"));
    ASSERT_TRUE(waitUntil([this] { return !manager->isEmbeddingCacheLoading.get(); }));
    log.clear();
    const Result<Asset> asset = importFile(writeFlatImage(QStringLiteral("one.png"), {10, 10}, Qt::red));
    ASSERT_TRUE(asset);

    // The analysis loop may already have taken the asset: only the events of the import itself are fixed.
    EXPECT_EQ(orderedEvents().mid(0, 5),
              QStringList({QStringLiteral("💾 Saved to database: one"), QStringLiteral("✅ Imported: ") + assetFile(*asset),
                           QStringLiteral("📊 Total assets: 1"),
                           QStringLiteral("labelAnalysis.enqueueBatch"),
                           QStringLiteral("post assetProcessingStateChanged")}));
    ASSERT_EQ(recording.labelAnalysisBatch.size(), 1);
    EXPECT_EQ(recording.labelAnalysisBatch[0].assetID, asset->id);
    EXPECT_EQ(recording.labelAnalysisBatch[0].thumbnailURL,
              QUrl::fromLocalFile(ThumbnailFiles::smallFilePath(thumbnailsFolder(), asset->id)));
    EXPECT_EQ(recording.labelAnalysisBatch[0].originalURL, QUrl::fromLocalFile(assetFile(*asset)));
    EXPECT_EQ(manager->visionQueue().queueTotalAtStart().get(), 1);
    EXPECT_TRUE(manager->visionQueue().processingStates().get().contains(asset->id));

    LibrarySettings manual = manager->librarySettings.get();
    manual.autoProcessOnImport = false;
    ASSERT_TRUE(manager->updateLibrarySettings(manual).ok());
    ASSERT_TRUE(importFile(writeFlatImage(QStringLiteral("two.png"), {10, 10}, Qt::red)));
    EXPECT_EQ(manager->visionQueue().queueTotalAtStart().get(), 1);
    EXPECT_EQ(recording.labelAnalysisBatch.size(), 1);
    EXPECT_EQ(manager->assets.get().size(), 2);
}

TEST_F(LibraryManagerImportTest, a_name_held_by_an_asset_whose_file_is_missing_is_not_given_again) {
    openNewLibrary(QStringLiteral("Held"));
    const QString source = writeFlatImage(QStringLiteral("shot.png"), {10, 10}, Qt::red);
    const Result<Asset> first = importFile(source);
    ASSERT_TRUE(first);
    ASSERT_TRUE(QFile::remove(assetFile(*first)));

    const Result<Asset> second = importFile(source);

    ASSERT_TRUE(second);
    EXPECT_EQ(first->filePath, QStringLiteral("2025/03/shot.png"));
    EXPECT_EQ(second->filePath, QStringLiteral("2025/03/shot-1.png"));
}

TEST_F(LibraryManagerImportTest, a_file_name_with_spaces_around_it_keeps_them) {
    openNewLibrary(QStringLiteral("Spaced"));
    const QString source = writeFlatImage(QStringLiteral("  spaced .png"), {10, 10}, Qt::red);

    const Result<Asset> imported = importFile(source);

    ASSERT_TRUE(imported) << imported.error().toStdString();
    EXPECT_EQ(imported->filePath, QStringLiteral("2025/03/  spaced .png"));
    EXPECT_EQ(imported->name, QStringLiteral("  spaced "));
    EXPECT_TRUE(QFileInfo::exists(assetFile(*imported)));
    EXPECT_EQ(storedAssets().value(0).filePath, imported->filePath);
}

TEST_F(LibraryManagerImportTest, a_name_is_held_while_an_asset_has_it_through_renames_and_deletions) {
    openNewLibrary(QStringLiteral("Held"));
    const QString source = writeFlatImage(QStringLiteral("shot.png"), {10, 10}, Qt::red);
    const QString shot = QStringLiteral("2025/03/shot.png");
    const Result<Asset> first = importFile(source);
    ASSERT_TRUE(first);
    ASSERT_EQ(first->filePath, shot);

    // Renamed away, the name is free again once the file has moved: until then it is the asset's.
    const ConsoleCapture console;
    manager->renameAsset(*first, QStringLiteral("renamed"));
    Asset renamed = *first;
    renamed.filePath = QStringLiteral("2025/03/renamed.png");
    ASSERT_TRUE(waitUntil([&console] {
        return console.contains(QStringLiteral("✏️ Renamed asset to: renamed (2025/03/renamed.png)"));
    }));
    ASSERT_TRUE(QFileInfo::exists(assetFile(renamed)));
    const Result<Asset> second = importFile(source);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->filePath, shot);

    // Held by an asset whose file is gone, it is not given again.
    ASSERT_TRUE(QFile::remove(assetFile(*second)));
    const Result<Asset> third = importFile(source);
    ASSERT_TRUE(third);
    EXPECT_EQ(third->filePath, QStringLiteral("2025/03/shot-1.png"));

    // Deleted for good, it is free again once the deletion has removed the files; the renamed asset's name
    // stays held without its file.
    const QString thumbnail = ThumbnailFiles::smallFilePath(thumbnailsFolder(), second->id);
    ASSERT_TRUE(QFileInfo::exists(thumbnail));
    manager->deleteAssetPermanently(second->id);
    ASSERT_TRUE(waitUntil([&thumbnail] { return !QFileInfo::exists(thumbnail); }));
    const Result<Asset> fourth = importFile(source);
    ASSERT_TRUE(fourth);
    EXPECT_EQ(fourth->filePath, shot);
    ASSERT_TRUE(QFile::remove(assetFile(renamed)));
    const Result<Asset> fifth = importFile(writeFlatImage(QStringLiteral("renamed.png"), {10, 10}, Qt::blue));
    ASSERT_TRUE(fifth);
    EXPECT_EQ(fifth->filePath, QStringLiteral("2025/03/renamed-1.png"));
}

TEST_F(LibraryManagerImportTest, a_name_is_held_in_the_trash_freed_by_emptying_it_and_held_again_after_a_reopen) {
    const Library library = openNewLibrary(QStringLiteral("Trash"));
    const QString source = writeFlatImage(QStringLiteral("shot.png"), {10, 10}, Qt::red);
    const QString shot = QStringLiteral("2025/03/shot.png");
    const QString shotOne = QStringLiteral("2025/03/shot-1.png");
    const Result<Asset> first = importFile(source);
    ASSERT_TRUE(first);
    ASSERT_EQ(first->filePath, shot);

    // In the trash, without its file, the asset still holds its name.
    manager->moveAssetToTrash(first->id);
    ASSERT_TRUE(QFile::remove(assetFile(*first)));
    const Result<Asset> second = importFile(source);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->filePath, shotOne);

    // Emptied from the trash, the name is free again.
    const QString thumbnail = ThumbnailFiles::smallFilePath(thumbnailsFolder(), first->id);
    manager->emptyTrash();
    ASSERT_TRUE(waitUntil([&thumbnail] { return !QFileInfo::exists(thumbnail); }));
    const Result<Asset> third = importFile(source);
    ASSERT_TRUE(third);
    EXPECT_EQ(third->filePath, shot);

    // Opened again, the library's assets hold their names though their files are gone.
    ASSERT_TRUE(QFile::remove(assetFile(*second)));
    ASSERT_TRUE(QFile::remove(assetFile(*third)));
    blockingWait(manager->closeLibrary());
    ASSERT_TRUE(blockingWait(manager->openLibrary(library), 30s));
    const Result<Asset> fourth = importFile(source);
    ASSERT_TRUE(fourth);
    EXPECT_EQ(fourth->filePath, QStringLiteral("2025/03/shot-2.png"));
}

// The names a large library's assets hold are gathered after it opens while the main thread handles no
// event, and its first import still passes over a name held by an asset whose file is missing.
TEST_F(LibraryManagerImportTest, a_large_library_gathers_its_held_names_without_the_main_thread) {
    ASSERT_TRUE(open(storedLargeLibrary({QStringLiteral("shot.png")})));

    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!manager->areHeldFilePathsMade() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield(); // no event handled meanwhile
    ASSERT_TRUE(manager->areHeldFilePathsMade());

    const Result<Asset> imported = importFile(writeFlatImage(QStringLiteral("shot.png"), {10, 10}, Qt::red));
    ASSERT_TRUE(imported);
    EXPECT_EQ(imported->filePath, QStringLiteral("2025/03/shot-1.png"));
}

// With every pool thread busy the held names wait to be gathered: a deletion meanwhile frees its name, and
// an import meanwhile waits for them on its own thread and still passes over a held name.
TEST_F(LibraryManagerImportTest, names_freed_and_asked_before_the_held_names_are_gathered_are_as_the_list_says) {
    const Library library = storedLargeLibrary({QStringLiteral("shot.png"), QStringLiteral("gone.png")});
    // Busy from the moment the list is loaded: the open's own work on the pool is done by then.
    std::optional<BusyGlobalPool> busyPool;
    QObject loading;
    manager->assets.observe(&loading, [&busyPool](const AssetList &list) {
        if (!list.isEmpty() && !busyPool)
            busyPool.emplace();
    });
    ASSERT_TRUE(open(library));
    ASSERT_TRUE(busyPool);
    ASSERT_FALSE(manager->areHeldFilePathsMade());

    manager->deleteAssetPermanently(assetNamed(QStringLiteral("gone.png")).id);
    QCoro::Task<Result<Asset>> importing = manager->importAsset(
        QUrl::fromLocalFile(writeFlatImage(QStringLiteral("shot.png"), {10, 10}, Qt::red)), {}, false);
    busyPool->release();
    const Result<Asset> shot = blockingWait(std::move(importing), 30s);
    const Result<Asset> gone = importFile(writeFlatImage(QStringLiteral("gone.png"), {10, 10}, Qt::blue));

    ASSERT_TRUE(shot);
    ASSERT_TRUE(gone);
    EXPECT_EQ(shot->filePath, QStringLiteral("2025/03/shot-1.png"));
    EXPECT_EQ(gone->filePath, QStringLiteral("2025/03/gone.png"));
    EXPECT_TRUE(manager->areHeldFilePathsMade());
}

// Libraries of as many assets each: the names held are the open library's own, never those of the one
// open before it.
TEST_F(LibraryManagerImportTest, a_library_opened_after_another_as_large_holds_only_its_own_names) {
    const Library first = openNewLibrary(QStringLiteral("First"));
    const QString shot = writeFlatImage(QStringLiteral("shot.png"), {10, 10}, Qt::red);
    const QString other = writeFlatImage(QStringLiteral("other.png"), {10, 10}, Qt::blue);
    const Result<Asset> inFirst = importFile(shot);
    ASSERT_TRUE(inFirst);
    ASSERT_TRUE(QFile::remove(assetFile(*inFirst))); // held by its asset alone
    blockingWait(manager->closeLibrary());
    ASSERT_TRUE(open(makeLibrary(QStringLiteral("Second"))));
    const Result<Asset> inSecond = importFile(other);
    ASSERT_TRUE(inSecond);
    ASSERT_EQ(inSecond->filePath, QStringLiteral("2025/03/other.png"));
    blockingWait(manager->closeLibrary());

    ASSERT_TRUE(blockingWait(manager->openLibrary(first), 30s));
    const Result<Asset> otherInFirst = importFile(other);
    const Result<Asset> shotAgain = importFile(shot);

    ASSERT_TRUE(otherInFirst);
    ASSERT_TRUE(shotAgain);
    EXPECT_EQ(otherInFirst->filePath, QStringLiteral("2025/03/other.png"));
    EXPECT_EQ(shotAgain->filePath, QStringLiteral("2025/03/shot-1.png"));
}

TEST_F(LibraryManagerImportTest, a_file_copied_while_the_user_switches_libraries_joins_neither) {
    const Library first = openNewLibrary(QStringLiteral("First"));
    const QString firstAssets = assetsFolder();
    const QString firstThumbnails = thumbnailsFolder();
    const Library second = makeLibrary(QStringLiteral("Second"));
    const QString source = writeFlatImage(QStringLiteral("moving.png"), {40, 40}, Qt::red);

    workerClock.hold();
    QCoro::Task<Result<Asset>> importing = manager->importAsset(QUrl::fromLocalFile(source), {}, false);
    ASSERT_TRUE(waitUntil([this] { return workerClock.isHolding(); }));
    ASSERT_TRUE(open(second));
    workerClock.release();
    const Result<Asset> imported = blockingWait(std::move(importing), 30s);

    ASSERT_FALSE(imported);
    EXPECT_EQ(imported.error(), QStringLiteral("The library was switched during the import"));
    EXPECT_TRUE(manager->assets.get().isEmpty());
    EXPECT_TRUE(storedAssets().isEmpty());
    EXPECT_TRUE(QDir(QDir(firstAssets).filePath(QString::fromLatin1(importMonth))).isEmpty());
    EXPECT_TRUE(QDir(firstThumbnails).isEmpty());
    EXPECT_EQ(postsOf(LibraryNotification::libraryAssetsDidChange), 0);

    ASSERT_TRUE(open(first));
    EXPECT_TRUE(manager->assets.get().isEmpty());
}

// The copy comes back while the library closes, after its database has closed but before the library is
// gone: the row cannot reach that library any more, so the import must not report success without it.
TEST_F(LibraryManagerImportTest, a_file_copied_while_the_database_closes_is_saved_in_its_library_or_fails) {
    const Library first = openNewLibrary(QStringLiteral("First"));
    const QString month = QDir(assetsFolder()).filePath(QString::fromLatin1(importMonth));
    const QString source = writeFlatImage(QStringLiteral("between.png"), {40, 40}, Qt::red);
    const Library second = makeLibrary(QStringLiteral("Second"));

    workerClock.hold();
    QCoro::Task<Result<Asset>> importing = manager->importAsset(QUrl::fromLocalFile(source), {}, false);
    ASSERT_TRUE(waitUntil([this] { return workerClock.isHolding(); }));
    std::optional<Result<Asset>> imported;
    recording.whileClearingEmbeddings = [&] {
        if (imported)
            return; // the second library's close, at the end of the test
        workerClock.release();
        imported = blockingWait(std::move(importing), 30s);
    };
    ASSERT_TRUE(open(second));
    ASSERT_TRUE(imported);

    const QStringList lines = orderedEvents();
    ASSERT_TRUE(open(first));
    if (*imported) {
        EXPECT_TRUE(lines.contains(QStringLiteral("💾 Saved to database: between")));
        EXPECT_EQ(storedAssets().size(), 1) << "an import reported as saved is in its library's database";
    } else {
        EXPECT_FALSE(lines.contains(QStringLiteral("💾 Saved to database: between")));
        EXPECT_TRUE(storedAssets().isEmpty());
        EXPECT_TRUE(QDir(month).isEmpty()) << "no file is left without its row";
    }
    EXPECT_TRUE(manager->assets.get().size() == storedAssets().size());
}

// The copy's files are noted in the library's database before they are written; a library closed meanwhile
// refuses the note, so nothing is copied into it that no row would ever claim.
TEST_F(LibraryManagerImportTest, a_file_on_its_way_while_the_library_closes_fails_and_copies_nothing) {
    openNewLibrary(QStringLiteral("Closing"));
    const QString month = QDir(assetsFolder()).filePath(QString::fromLatin1(importMonth));
    const QString source = writeFlatImage(QStringLiteral("late.png"), {40, 40}, Qt::red);

    workerClock.hold();
    QCoro::Task<Result<Asset>> importing = manager->importAsset(QUrl::fromLocalFile(source), {}, false);
    ASSERT_TRUE(waitUntil([this] { return workerClock.isHolding(); }));
    close();
    workerClock.release();
    const Result<Asset> imported = blockingWait(std::move(importing), 30s);

    ASSERT_FALSE(imported);
    EXPECT_EQ(imported.error(), QStringLiteral("No library is currently open"));
    EXPECT_FALSE(QFileInfo::exists(QDir(month).filePath(QStringLiteral("late.png"))));
}

TEST_F(LibraryManagerImportTest, a_run_stops_when_the_library_closes_during_a_file) {
    openNewLibrary(QStringLiteral("Stopping"));
    const QString month = QDir(assetsFolder()).filePath(QString::fromLatin1(importMonth));
    QList<QUrl> files;
    for (const QString &name : {QStringLiteral("a.png"), QStringLiteral("b.png"), QStringLiteral("c.png")})
        files.append(QUrl::fromLocalFile(writeFlatImage(name, {10, 10}, Qt::red)));

    workerClock.hold();
    QCoro::Task<void> run = manager->importFiles(files, {});
    ASSERT_TRUE(waitUntil([this] { return workerClock.isHolding(); }));
    close();
    log.clear();
    workerClock.release();
    blockingWait(std::move(run), 30s);

    EXPECT_EQ(orderedEvents(),
              QStringList({QStringLiteral("❌ Failed to import a.png: No library is currently open"),
                           QStringLiteral("post importProgressChanged"),
                           QStringLiteral("📁 Library closed during import, stopping"),
                           QStringLiteral("post importProgressChanged")}));
    EXPECT_EQ(progressPosts, (QList<ProgressPost>{{0, 3, true}, {1, 3, true}, {0, 0, false}}));
    EXPECT_TRUE(QDir(month).entryList(QDir::Files).isEmpty()) << "nothing is copied into a closed library";
}

// A run belongs to the library it began in: the user switching libraries between its files stops it, and
// the files it had not reached stay where they are instead of joining the library switched to.
TEST_F(LibraryManagerImportTest, a_run_stops_at_a_switch_and_imports_nothing_into_the_other_library) {
    const Library first = openNewLibrary(QStringLiteral("First"));
    const Library second = makeLibrary(QStringLiteral("Second"));
    QList<QUrl> files;
    for (const QString &name : {QStringLiteral("a.png"), QStringLiteral("b.png"), QStringLiteral("c.png"),
                                QStringLiteral("d.png")})
        files.append(QUrl::fromLocalFile(writeFlatImage(name, {10, 10}, Qt::red)));
    QStringList failures;
    LibraryManager::ImportFailureHandler collect = [&failures](const QUrl &file, const QString &reason) {
        failures.append(file.fileName() + QStringLiteral(": ") + reason);
    };

    workerClock.hold();
    QCoro::Task<void> run = manager->importFiles(files, {}, collect);
    ASSERT_TRUE(waitUntil([this] { return workerClock.isHolding(); }));
    // a.png's looks at the time (its month folder, then its two dates) pass; b.png waits at its first.
    workerClock.releaseFor(3);
    ASSERT_TRUE(waitUntil([this] { return workerClock.isHolding(); }));
    ASSERT_EQ(manager->assets.get().size(), 1);
    ASSERT_TRUE(open(second));
    log.clear();
    workerClock.release();
    blockingWait(std::move(run), 30s);

    EXPECT_TRUE(manager->assets.get().isEmpty());
    EXPECT_TRUE(storedAssets().isEmpty());
    expectEveryFileWithItsAsset(); // none: no file reached the second library
    const QString switched = QStringLiteral(": The library was switched during the import");
    EXPECT_EQ(failures, QStringList({QStringLiteral("b.png") + switched, QStringLiteral("c.png") + switched,
                                     QStringLiteral("d.png") + switched}));
    EXPECT_TRUE(orderedEvents().contains(QStringLiteral("📁 Library closed during import, stopping")));
    EXPECT_EQ(progressPosts.last(), (ProgressPost{0, 0, false}));
    for (const QUrl &file : std::as_const(files))
        EXPECT_TRUE(QFileInfo::exists(file.toLocalFile())) << "an import only copies";

    ASSERT_TRUE(open(first));
    ASSERT_EQ(manager->assets.get().size(), 1);
    EXPECT_EQ(manager->assets.get().first().name, QStringLiteral("a"));
    expectEveryFileWithItsAsset();
}

// Files dropped onto a folder or a tag join it; the user deleting that folder or tag while the files
// are on their way must not leave them linked to what no longer exists (out of "Untagged" for good).
TEST_F(LibraryManagerImportTest, a_folder_and_tag_deleted_during_a_run_are_not_given_to_its_files) {
    const Library library = openNewLibrary(QStringLiteral("Dropped"));
    manager->createFolder(QStringLiteral("Moodboard"));
    ASSERT_EQ(manager->folders.get().size(), 1);
    const Uuid folderID = manager->folders.get().first().id;
    const Uuid tagID = manager->createTag(QStringLiteral("Buttons"), TagColor::gray).id;
    ImportOptions options;
    options.folderID = folderID;
    options.tagIDs = {tagID};
    QList<QUrl> files;
    for (const QString &name : {QStringLiteral("a.png"), QStringLiteral("b.png")})
        files.append(QUrl::fromLocalFile(writeFlatImage(name, {10, 10}, Qt::red)));

    workerClock.hold();
    QCoro::Task<void> run = manager->importFiles(files, options);
    ASSERT_TRUE(waitUntil([this] { return workerClock.isHolding(); }));
    manager->deleteFolder(folderID);
    manager->deleteTag(tagID);
    workerClock.release();
    blockingWait(std::move(run), 30s);

    const auto expectUnfiled = [](const AssetList &list, const char *where) {
        ASSERT_EQ(list.size(), 2) << where;
        for (const Asset &asset : list) {
            EXPECT_TRUE(asset.folderIDs.isEmpty()) << where << ": " << asset.name.toStdString();
            EXPECT_TRUE(asset.tagIDs.isEmpty()) << where << ": " << asset.name.toStdString();
        }
    };
    expectUnfiled(manager->assets.get(), "in memory");
    expectUnfiled(storedAssets(), "in the database");
    close();
    ASSERT_TRUE(open(library));
    expectUnfiled(manager->assets.get(), "after a reopen");
}

// A file whose name takes (nearly) the 255 bytes a name may have, imported a second time: the copy's
// name with its number must still be a name the file system takes.
class LongFileNameImportTest : public LibraryManagerImportTest, public testing::WithParamInterface<QString> {};

TEST_P(LongFileNameImportTest, a_long_named_file_imported_again_gets_a_shortened_numbered_name) {
    openNewLibrary(QStringLiteral("Long names"));
    const QString fileName = GetParam();
    ASSERT_LE(QFile::encodeName(fileName).size(), 255);
    const QString source = writeFlatImage(fileName, {10, 10}, Qt::red);

    const Result<Asset> first = importFile(source);
    const Result<Asset> second = importFile(source);

    ASSERT_TRUE(first) << first.error().toStdString();
    ASSERT_TRUE(second) << second.error().toStdString();
    EXPECT_EQ(first->filePath, QString::fromLatin1(importMonth) + QLatin1Char('/') + fileName);
    EXPECT_NE(second->filePath, first->filePath);
    const QFileInfo copy(assetFile(*second));
    EXPECT_LE(QFile::encodeName(copy.fileName()).size(), 255);
    EXPECT_TRUE(copy.fileName().endsWith(QStringLiteral("-1.png"))) << copy.fileName().toStdString();
    EXPECT_TRUE(test::isWholeCharacterStart(fileName, copy.fileName().chopped(6)))
        << "the name is shortened by whole characters, not changed";
    EXPECT_EQ(second->name, copy.completeBaseName());
    EXPECT_EQ(QString::fromUtf8(QFile::encodeName(second->name)), second->name) << "no character is cut in two";
    EXPECT_EQ(storedAssets().size(), 2);
    expectEveryFileWithItsAsset();
}

INSTANTIATE_TEST_SUITE_P(
    Names, LongFileNameImportTest,
    testing::Values(
        // 255 bytes of one-byte characters.
        "MMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMM.png",
        // 125 two-byte characters: 254 bytes.
        "ééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééé.png",
        // 62 four-byte characters (a pair of UTF-16 units each) and two letters: 254 bytes.
        "🎨🎨🎨🎨🎨🎨🎨🎨🎨🎨🎨🎨🎨🎨🎨🎨🎨🎨🎨🎨🎨🎨🎨🎨🎨🎨🎨🎨🎨🎨🎨🎨🎨🎨🎨🎨🎨🎨🎨🎨🎨🎨🎨🎨🎨🎨🎨🎨🎨🎨🎨🎨🎨🎨🎨🎨🎨🎨🎨🎨🎨🎨ab.png",
        // Characters of several code points where the name is cut: a flag (two), joined emoji (five), a
        // letter and its combining accent (two), the cut falling inside each.
        QString(242, QLatin1Char('M')) + QString::fromUcs4(U"\U0001F1EB\U0001F1F7.png"),
        QString(233, QLatin1Char('M')) + QString::fromUcs4(U"\U0001F469\u200D\U0001F469\u200D\U0001F467.png"),
        QString(248, QLatin1Char('M')) + QString::fromUcs4(U"e\u0301.png")));

// An over-wide image with see-through parts, shrunk on import: the library's copy keeps how see-through
// each part is, in every format that has an alpha channel, also a PNG of a few colours that keeps their
// see-through levels in its palette (as image editors save flat artwork).
struct TransparentImage {
    const char *name;
    const char *format;
    QImage::Format pixels;
};

void PrintTo(const TransparentImage &image, std::ostream *out) { *out << image.name; }

class TransparentResizeImportTest : public LibraryManagerImportTest,
                                    public testing::WithParamInterface<TransparentImage> {};

TEST_P(TransparentResizeImportTest, a_resized_image_keeps_its_half_transparent_and_clear_parts) {
    openNewLibrary(QStringLiteral("Overlays"));
    settings.resizeOnImport.set(true);
    const QByteArray format(GetParam().format);
    // Large enough for Qt to scale a palette image in its own way (2400 by 60 kept the levels).
    QImage image(2400, 600, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width() / 2; ++x)
            image.setPixel(x, y, qRgba(255, 0, 0, 128));
    }
    if (GetParam().pixels == QImage::Format_Indexed8) {
        // Built index by index: Qt's conversion to a palette drops the see-through levels itself.
        QImage palette(image.size(), QImage::Format_Indexed8);
        palette.setColorTable({qRgba(0, 0, 0, 0), qRgba(255, 0, 0, 128)});
        for (int y = 0; y < palette.height(); ++y) {
            for (int x = 0; x < palette.width(); ++x)
                palette.setPixel(x, y, qAlpha(image.pixel(x, y)) == 0 ? 0 : 1);
        }
        image = palette;
    }
    const QString source = writeImage(QStringLiteral("overlay.") + QString::fromLatin1(format), image, format);

    const Result<Asset> imported = importFile(source);

    ASSERT_TRUE(imported) << imported.error().toStdString();
    ASSERT_EQ(QSize(imported->width, imported->height), QSize(1920, 480));
    const QImage copy = QImage(assetFile(*imported)).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(copy.size(), QSize(1920, 480));
    const QRgb halfRed = copy.pixel(480, 240);
    EXPECT_EQ(qRed(halfRed), 255);
    EXPECT_NEAR(qAlpha(halfRed), 128, 2) << "half see-through stays half see-through";
    EXPECT_EQ(qAlpha(copy.pixel(1440, 240)), 0) << "clear stays clear";
}

INSTANTIATE_TEST_SUITE_P(
    Formats, TransparentResizeImportTest,
    testing::Values(TransparentImage{"png", "png", QImage::Format_ARGB32},
                    TransparentImage{"palette_png", "png", QImage::Format_Indexed8},
                    TransparentImage{"webp", "webp", QImage::Format_ARGB32}),
    [](const testing::TestParamInfo<TransparentImage> &info) { return std::string(info.param.name); });

// A picture whose thumbnails are written as the disk fills: a small one, or a large one and a small one for a
// tall picture.
struct FullDiskPicture {
    const char *name;
    QSize size;
};

void PrintTo(const FullDiskPicture &picture, std::ostream *out) {
    *out << picture.name;
}

class FullDiskThumbnailTest : public LibraryManagerImportTest,
                              public testing::WithParamInterface<FullDiskPicture> {
protected:
    FullDiskThumbnailTest() {
        notifications.observe(LibraryNotification::libraryFilesNotice, &observer,
                              [this](const Notification &told) {
                                  notices.append(told.userInfo.value(QStringLiteral("message")).toString());
                              });
    }

    QStringList notices; // what the window is told
};

INSTANTIATE_TEST_SUITE_P(
    Pictures, FullDiskThumbnailTest,
    testing::Values(FullDiskPicture{"shot.png", {40, 30}}, FullDiskPicture{"page.png", {40, 400}}),
    [](const testing::TestParamInfo<FullDiskPicture> &info) {
        return QFileInfo(QString::fromLatin1(info.param.name)).completeBaseName().toStdString();
    });

// The disk fills as an imported picture's thumbnails are written: the picture is kept as an asset, no part of
// a thumbnail stays, and the window says why the asset shows none, with the system's reason.
TEST_P(FullDiskThumbnailTest, the_file_is_kept_no_part_of_a_thumbnail_stays_and_the_full_disk_is_told) {
    openNewLibrary(QStringLiteral("Disk"));
    const QString name = QString::fromLatin1(GetParam().name);
    const QString source = writeFlatImage(name, GetParam().size, Qt::darkCyan);
    const NewFileTestSeam fullDisk(NewFileTestSeam::Files::thumbnails);

    const Result<Asset> imported = importFile(source);

    ASSERT_TRUE(imported) << imported.error().toStdString();
    EXPECT_EQ(manager->assets.get().size(), 1);
    EXPECT_EQ(QImage(assetFile(*imported)).pixelColor(0, 0), QColor(Qt::darkCyan));
    EXPECT_EQ(QDir(thumbnailsFolder()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList());
    EXPECT_EQ(
        notices,
        QStringList{
            QStringLiteral("The thumbnail of “%1” could not be written: No space left on device").arg(name)});
}

TEST_F(LibraryManagerImportTest, without_an_open_library_a_file_fails_as_unavailable) {
    const Result<Asset> imported = importFile(writeFlatImage(QStringLiteral("x.png"), {4, 4}, Qt::red));
    ASSERT_FALSE(imported);
    EXPECT_EQ(imported.error(), QStringLiteral("No library is currently open"));
}

TEST_F(LibraryManagerImportTest, the_append_log_tells_an_imports_append_from_any_other_change) {
    openNewLibrary(QStringLiteral("Appended"));
    const AssetAppendLog &log = manager->assetAppendLog();
    const quint64 opened = log.revision();
    ASSERT_TRUE(importFile(writeFlatImage(QStringLiteral("a.png"), {40, 30}, Qt::red)));
    const quint64 first = log.revision();
    ASSERT_TRUE(importFile(writeFlatImage(QStringLiteral("b.png"), {40, 30}, Qt::blue)));
    EXPECT_EQ(log.sizeAt(opened), 0);
    EXPECT_EQ(log.sizeAt(first), 1);
    EXPECT_EQ(log.sizeAt(log.revision()), 2);

    const quint64 imported = log.revision();
    manager->toggleFavorite(manager->assets.get().first().id);
    EXPECT_EQ(log.sizeAt(imported), std::nullopt) << "an edit is not an append";
    EXPECT_EQ(log.sizeAt(log.revision()), 2);
}

} // namespace
} // namespace tarvel::test
