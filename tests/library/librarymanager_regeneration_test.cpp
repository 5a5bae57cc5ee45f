/*
 * Runs the regeneration of all thumbnails on real image files and checks what it leaves on disk,
 * in the log, in the observed state and among the played sounds. Most tests open a library, import
 * flat-coloured images, start a run and then compare the thumbnails folder with what the assets
 * call for. The progress callback is the tests' way into a run: it is called between two assets,
 * so a test can look at the half-done folder there or close and switch the library. Later tests
 * cover runs that are cut short and resumed, and folders that are really links.
 */
#include "support/imagefixtures.h"
#include "importfixture.h"
#include "media/imagedecoder.h"
#include "media/thumbnailfiles.h"
#include "platform/blockingwait.h"
#include "support/qtprinters.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tarvel::test {
namespace {

using namespace std::chrono_literals;

// Collects each status text from construction on, so a test that imports or opens first still sees
// the run's texts as one ordered list. Tests that go through several runs clear the list in
// between.
class LibraryManagerRegenerationTest : public ImportTest {
protected:
    LibraryManagerRegenerationTest() {
        state.regenerationStatus.observe(&observer,
                                         [this](const QString &status) { statuses.append(status); });
    }

    QString smallFile(const Asset &asset) const {
        return ThumbnailFiles::smallFilePath(thumbnailsFolder(), asset.id);
    }
    QString largeFile(const Asset &asset) const {
        return ThumbnailFiles::largeFilePath(thumbnailsFolder(), asset.id);
    }
    // Lists hidden entries and folders as well, because the staging folder and the unfinished mark
    // have names that start with a dot. A comparison with the exact list therefore also proves
    // that neither was left behind.
    QStringList thumbnailFiles() const {
        return QDir(thumbnailsFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    // Blocks until the run has ended, or fails to within 60 seconds. When a run is already going,
    // the manager joins the call to it, so this also serves to wait for a run started elsewhere.
    void regenerate(LibraryManager::RegenerationProgress progress = {}) {
        blockingWait(manager->regenerateAllThumbnails(std::move(progress)), 60s);
    }

    QStringList statuses;
};

TEST_F(LibraryManagerRegenerationTest, every_thumbnail_is_written_again_before_the_old_files_go) {
    openNewLibrary(QStringLiteral("Regenerate"));
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(importFile(writeFlatImage(QStringLiteral("image%1.png").arg(i), {64, 48},
                                              QColor::fromHsv(i * 36, 200, 200))));
    // The tall page comes last, so assets.last() finds it, and it is the only one of the eleven
    // assets that is expected to have a large thumbnail beside its small one.
    ASSERT_TRUE(
        importFile(writeFlatImage(QStringLiteral("page.png"), {600, 3000}, QColor(0x20, 0x40, 0x60))));
    const AssetList assets = manager->assets.get();
    const Asset &page = assets.last();
    // The starting point for the later check: at the quality used on import the large thumbnail
    // has the page's full 600 by 3000.
    ASSERT_EQ(ImageDecoder::probe(largeFile(page))->size, QSize(600, 3000));
    // Old thumbnails are marked so that their replacement shows; leftovers of other runs and assets lie
    // beside.
    for (const Asset &asset : assets)
        writeBytes(smallFile(asset), "old");
    // Two kinds of leftover: a name that is no asset id, and a well-formed id that belongs to no
    // asset. Both must be gone at the end.
    writeBytes(QDir(thumbnailsFolder()).filePath(QStringLiteral("stale.jpg")), "old");
    writeBytes(QDir(thumbnailsFolder()).filePath(Uuid::create().toString() + QStringLiteral(".jpg")), "old");
    // The quality changes only after the import, so the large thumbnail on disk is out of date
    // until the run replaces it.
    LibrarySettings low = manager->librarySettings.get();
    low.thumbnailQuality = ThumbnailQuality::low;
    ASSERT_TRUE(manager->updateLibrarySettings(low).ok());
    // Drops the events of the import, so that the log compared below starts with the run.
    log.clear();

    QList<std::pair<qint64, qint64>> calls;
    regenerate([&](qint64 done, qint64 total) {
        calls.append({done, total});
        // After the first of eleven assets only that asset's file is new. The stale file is still
        // there too, which shows that the clearing waits until the rebuilding is over.
        if (done == 1) {
            EXPECT_NE(readBytes(smallFile(assets[0])), "old");
            EXPECT_EQ(readBytes(smallFile(assets[1])), "old"); // not rebuilt yet, still there
            EXPECT_TRUE(QFileInfo::exists(QDir(thumbnailsFolder()).filePath(QStringLiteral("stale.jpg"))));
        }
    });

    // Ten small images and the page make eleven calls, from {1, 11} to {11, 11}, with no opening
    // call at zero.
    QList<std::pair<qint64, qint64>> expectedCalls;
    for (qint64 done = 1; done <= 11; ++done)
        expectedCalls.append({done, 11});
    EXPECT_EQ(calls, expectedCalls);
    QStringList expectedFiles;
    for (const Asset &asset : assets) {
        expectedFiles.append(QFileInfo(smallFile(asset)).fileName());
        EXPECT_TRUE(ImageDecoder::probe(smallFile(asset))) << asset.name.toStdString();
    }
    expectedFiles.append(QFileInfo(largeFile(page)).fileName());
    QStringList files = thumbnailFiles();
    files.sort();
    expectedFiles.sort();
    EXPECT_EQ(files, expectedFiles);
    // The large thumbnail follows the quality the library has now.
    EXPECT_EQ(ImageDecoder::probe(largeFile(page))->size, QSize(400, 2000));
    // At a width of 360 the whole page would be 1800 high, so the small thumbnail, unlike the
    // large one at 400 by 2000, does not keep the page's 1:5 shape.
    EXPECT_EQ(ImageDecoder::probe(smallFile(page))->size, QSize(360, 1200));

    // The cache removals of single assets are taken out and only counted, which leaves the few
    // lines whose order matters. The progress line appears at 10 of 11 and is not repeated for the
    // last asset.
    const QStringList events = orderedEvents();
    QStringList lines;
    for (const QString &event : events) {
        if (!event.startsWith(QStringLiteral("thumbnailCache.removeImages")))
            lines.append(event);
    }
    EXPECT_EQ(lines, QStringList({QStringLiteral("🔄 Regenerating all thumbnails..."),
                                  QStringLiteral("thumbnailCache.removeAll"),
                                  QStringLiteral("📸 Regenerated 10/11 thumbnails"),
                                  QStringLiteral("🗑️ Deleted existing thumbnails"),
                                  QStringLiteral("✅ Finished regenerating all thumbnails")}));
    EXPECT_EQ(events.count() - lines.count(), 11); // each rebuilt asset's cached images are dropped

    // Thirteen texts in all: the preparation, one for each of the eleven assets, and an empty one
    // that clears the status.
    QStringList expectedStatuses = {QStringLiteral("Preparing...")};
    for (int done = 1; done <= 11; ++done)
        expectedStatuses.append(QStringLiteral("Regenerating %1 of 11...").arg(done));
    expectedStatuses.append(QString());
    EXPECT_EQ(statuses, expectedStatuses);
    EXPECT_FALSE(state.isRegeneratingThumbnails.get());
    EXPECT_EQ(state.regenerationProgress.get(), 1.0);
    EXPECT_TRUE(sounds.played.isEmpty());
}

// With no assets there is no progress text between the preparation and the cleared status, yet the
// leftover file is still removed and the progress still ends at 1.0. The completion sound is
// played here, whereas the run over eleven assets above plays none.
TEST_F(LibraryManagerRegenerationTest, an_empty_library_ends_with_an_empty_folder_and_the_sound) {
    openNewLibrary(QStringLiteral("Empty"));
    writeBytes(QDir(thumbnailsFolder()).filePath(QStringLiteral("stale.jpg")), "old");

    regenerate();

    EXPECT_TRUE(thumbnailFiles().isEmpty());
    EXPECT_EQ(statuses, QStringList({QStringLiteral("Preparing..."), QString()}));
    EXPECT_EQ(state.regenerationProgress.get(), 1.0);
    EXPECT_EQ(sounds.played, QList<SoundEvent>({SoundEvent::processComplete}));
}

TEST_F(LibraryManagerRegenerationTest, a_second_call_waits_for_the_running_one_instead_of_starting) {
    openNewLibrary(QStringLiteral("Twice"));
    ASSERT_TRUE(importFile(writeFlatImage(QStringLiteral("a.png"), {64, 48}, Qt::red)));
    ASSERT_TRUE(importFile(writeFlatImage(QStringLiteral("b.png"), {64, 48}, Qt::blue)));

    int firstCalls = 0;
    int secondCalls = 0;
    // Both calls are made before either is waited for, so the second meets a run in progress. The
    // counters are captured by reference, so both tasks have to end before the test does.
    QCoro::Task<void> first = manager->regenerateAllThumbnails([&](qint64, qint64) { ++firstCalls; });
    QCoro::Task<void> second = manager->regenerateAllThumbnails([&](qint64, qint64) { ++secondCalls; });
    // The second is waited for first on purpose: waiting for the first beforehand would make its
    // count of 2 prove nothing about when the second returned.
    blockingWait(std::move(second), 60s);
    EXPECT_EQ(firstCalls, 2); // the second returned only once the first had finished
    blockingWait(std::move(first), 60s);

    // A call that joins a running one gets no progress of its own; its callback is dropped, not
    // added to the run.
    EXPECT_EQ(secondCalls, 0);
    EXPECT_EQ(statuses.count(QStringLiteral("Preparing...")), 1);
    EXPECT_EQ(thumbnailFiles().size(), 2);

    // Once it has ended, a new call runs again.
    regenerate([&](qint64, qint64) { ++secondCalls; });
    EXPECT_EQ(secondCalls, 2);
}

// The close of a library ends its run: the files already rebuilt stay, the old ones of the rest too, and the
// unfinished mark is left for the library's next open. No completion is announced.
TEST_F(LibraryManagerRegenerationTest, closing_or_switching_the_library_mid_run_ends_the_run_at_the_close) {
    enum class Change { close, switchLibrary };
    for (const Change change : {Change::close, Change::switchLibrary}) {
        SCOPED_TRACE(int(change));
        openNewLibrary(QStringLiteral("First %1").arg(int(change)));
        const QList<Asset> imported = {
            *importFile(writeFlatImage(QStringLiteral("a.png"), {64, 48}, Qt::red)),
            *importFile(writeFlatImage(QStringLiteral("b.png"), {64, 48}, Qt::green)),
            *importFile(writeFlatImage(QStringLiteral("c.png"), {64, 48}, Qt::blue))};
        // Kept now, because the checks below come when this library is closed or another one is
        // open.
        const QString firstThumbnails = thumbnailsFolder();
        const Library second = makeLibrary(QStringLiteral("Second %1").arg(int(change)));
        // A file that belongs to no asset of the second library. If the run went on into the
        // library now open, its clearing would take this file or add others beside it.
        const QString secondMarker = libraryPath(second) + QStringLiteral("/Library/Thumbnails/kept.jpg");
        ASSERT_TRUE(QDir().mkpath(QFileInfo(secondMarker).absolutePath()));
        writeBytes(secondMarker, "kept");
        statuses.clear();
        sounds.played.clear();
        log.clear();

        QList<std::pair<qint64, qint64>> calls;
        // The tasks live outside the callback so that the change can start there and be waited for
        // once the run has returned.
        std::optional<QCoro::Task<void>> closing;
        std::optional<QCoro::Task<VoidResult>> switching;
        regenerate([&](qint64 done, qint64 total) {
            calls.append({done, total});
            // The library changes between two assets, as the user's command does, once the run goes on.
            if (done == 1 && change == Change::close)
                closing = manager->closeLibrary();
            else if (done == 1)
                switching = manager->openLibrary(second);
        });
        if (closing)
            blockingWait(std::move(*closing), 60s);
        if (switching) {
            EXPECT_TRUE(blockingWait(std::move(*switching), 60s));
        }

        // The run stops before the second of the three assets, so {2, 3} and {3, 3} are never
        // reported.
        EXPECT_EQ(calls, (QList<std::pair<qint64, qint64>>{{1, 3}}));
        const QStringList events = orderedEvents();
        EXPECT_FALSE(events.contains(QStringLiteral("🗑️ Deleted existing thumbnails")));
        EXPECT_FALSE(events.contains(QStringLiteral("✅ Finished regenerating all thumbnails")));
        EXPECT_EQ(statuses.last(), QString());
        EXPECT_FALSE(state.isRegeneratingThumbnails.get());
        EXPECT_EQ(sounds.played, QList<SoundEvent>{});
        // The first library keeps a thumbnail for every asset, no staging folder and its unfinished mark; the
        // second is untouched.
        EXPECT_FALSE(QFileInfo::exists(QDir(firstThumbnails).filePath(QStringLiteral(".regenerating"))));
        EXPECT_TRUE(
            QFileInfo::exists(QDir(firstThumbnails).filePath(QStringLiteral(".regeneration-unfinished"))));
        for (const Asset &asset : imported)
            EXPECT_TRUE(QFileInfo::exists(ThumbnailFiles::smallFilePath(firstThumbnails, asset.id)));
        EXPECT_EQ(readBytes(secondMarker), "kept");
        EXPECT_EQ(QDir(QFileInfo(secondMarker).absolutePath()).entryList(QDir::AllEntries | QDir::Hidden |
                                                                           QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("kept.jpg")});
        // After a switch the second library is still open, and the next round opens one of its
        // own.
        close();
    }
}

TEST_F(LibraryManagerRegenerationTest, a_run_cut_short_by_a_switch_runs_again_when_its_library_opens_again) {
    const Library first = openNewLibrary(QStringLiteral("Cut short"));
    QList<Asset> pages;
    for (int i = 0; i < 3; ++i) {
        const Result<Asset> page = importFile(writeFlatImage(QStringLiteral("page%1.png").arg(i), {600, 3000},
                                                             QColor::fromHsv(i * 90, 200, 200)));
        ASSERT_TRUE(page);
        pages.append(*page);
    }
    const QString firstThumbnails = thumbnailsFolder();
    // The widths are sorted so that the checks do not depend on which asset the run rebuilds
    // first. A missing or unreadable file counts as 0 and so fails the comparison.
    const auto largeWidths = [&] {
        QList<int> widths;
        for (const Asset &page : pages) {
            const auto probed = ImageDecoder::probe(ThumbnailFiles::largeFilePath(firstThumbnails, page.id));
            widths.append(probed ? probed->size.width() : 0);
        }
        std::sort(widths.begin(), widths.end());
        return widths;
    };
    ASSERT_EQ(largeWidths(), (QList<int>{600, 600, 600}));
    LibrarySettings low = manager->librarySettings.get();
    low.thumbnailQuality = ThumbnailQuality::low;
    ASSERT_TRUE(manager->updateLibrarySettings(low).ok());
    const Library second = makeLibrary(QStringLiteral("Switched to"));

    std::optional<QCoro::Task<VoidResult>> switching;
    regenerate([&](qint64 done, qint64) {
        if (done == 1)
            switching = manager->openLibrary(second);
    });
    ASSERT_TRUE(switching);
    EXPECT_TRUE(blockingWait(std::move(*switching), 60s));
    ASSERT_EQ(largeWidths(), (QList<int>{400, 600, 600}))
        << "one rebuilt at the new quality before the switch";
    // From here on only the resumed run is to be counted.
    statuses.clear();

    ASSERT_TRUE(open(first));
    EXPECT_EQ(manager->librarySettings.get().thumbnailQuality, ThumbnailQuality::low);
    // The resumed run must have been announced before the next call is made; otherwise that call
    // could start a run itself instead of joining the resumed one.
    ASSERT_TRUE(waitUntil([&] {
        return orderedEvents().contains(
            QStringLiteral("🔄 Resuming a thumbnail regeneration that did not finish"));
    }));
    regenerate(); // waits for the resumed run

    EXPECT_EQ(largeWidths(), (QList<int>{400, 400, 400}));
    EXPECT_EQ(statuses.count(QStringLiteral("Preparing...")), 1) << "one run, the resumed one";

    // Finished, it leaves the thumbnails and nothing else.
    QStringList expectedFiles;
    for (const Asset &page : pages) {
        expectedFiles << QFileInfo(ThumbnailFiles::smallFilePath(firstThumbnails, page.id)).fileName()
                      << QFileInfo(ThumbnailFiles::largeFilePath(firstThumbnails, page.id)).fileName();
    }
    // Six names are expected, a small and a large one for each of the three pages. As hidden
    // entries are listed too, the unfinished mark has to be gone, or the library would resume
    // again at its next open.
    expectedFiles.sort();
    QStringList files = thumbnailFiles();
    files.sort();
    EXPECT_EQ(files, expectedFiles);
}

// A library may come from someone else: its thumbnails folder, or the staging folder a run left in it, may be
// a link to a folder elsewhere. What lies there is not the library's to replace or clear.
TEST_F(LibraryManagerRegenerationTest, a_linked_thumbnails_folder_is_not_rebuilt_and_what_it_points_to_stays) {
    const Library library = openNewLibrary(QStringLiteral("Linked"));
    const Result<Asset> asset = importFile(writeFlatImage(QStringLiteral("image.png"), {64, 48}, Qt::red));
    ASSERT_TRUE(asset);
    const QString thumbnails = thumbnailsFolder();
    const QString elsewhere = folder.filePath(QStringLiteral("elsewhere"));
    // The folder is swapped for a link while the library is closed, so that the next open finds it
    // that way.
    close();
    // The rename takes the asset's real thumbnail along, so the linked folder holds both a file of
    // the library's making and a foreign one. Neither may be removed.
    ASSERT_TRUE(QDir().rename(thumbnails, elsewhere));
    ASSERT_TRUE(QFile::link(elsewhere, thumbnails));
    const QString victim = QDir(elsewhere).filePath(QStringLiteral("victim.jpg"));
    ASSERT_TRUE(writeBytes(victim, "not the library's"));
    ASSERT_TRUE(open(library));
    log.clear();

    regenerate();

    EXPECT_TRUE(QFileInfo::exists(victim));
    EXPECT_TRUE(QFileInfo::exists(ThumbnailFiles::smallFilePath(elsewhere, asset->id)));
    // The events are joined into one text because the warning goes on with a reason, so looking
    // for an equal list entry would not find it.
    EXPECT_TRUE(orderedEvents().join(u'\n').contains(QStringLiteral("⚠️ Cannot regenerate the thumbnails: ")));
    EXPECT_FALSE(state.isRegeneratingThumbnails.get());
}

TEST_F(LibraryManagerRegenerationTest, a_staging_folder_that_is_a_link_goes_at_the_open_without_what_it_points_to) {
    const Library library = openNewLibrary(QStringLiteral("Planted"));
    const QString staging = QDir(thumbnailsFolder()).filePath(QStringLiteral(".regenerating"));
    const QString elsewhere = folder.filePath(QStringLiteral("elsewhere"));
    const QString victim = QDir(elsewhere).filePath(QStringLiteral("victim.jpg"));
    close();
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    ASSERT_TRUE(writeBytes(victim, "not the library's"));
    ASSERT_TRUE(QFile::link(elsewhere, staging));

    ASSERT_TRUE(open(library));

    EXPECT_TRUE(QFileInfo::exists(victim));
    // Asks about the link itself, as exists() would follow it and answer for the folder it points
    // to.
    EXPECT_FALSE(QFileInfo(staging).isSymLink()) << "the link itself goes";
    // A run leaves the same alone when the link is planted again.
    ASSERT_TRUE(QFile::link(elsewhere, staging));
    // This time the link appears while the library is open, so it is the run and not the open that
    // has to remove it without emptying its target.
    regenerate();
    EXPECT_TRUE(QFileInfo::exists(victim));
    EXPECT_FALSE(QFileInfo(staging).isSymLink());
}

// Called with and without a callback, the manager returns without touching any state. The progress
// stays at 0.0, unlike the 1.0 that a run over an empty library ends with.
TEST_F(LibraryManagerRegenerationTest, without_an_open_library_nothing_happens) {
    bool called = false;
    regenerate([&](qint64, qint64) { called = true; });
    regenerate();

    EXPECT_FALSE(called);
    EXPECT_TRUE(statuses.isEmpty());
    EXPECT_FALSE(state.isRegeneratingThumbnails.get());
    EXPECT_EQ(state.regenerationProgress.get(), 0.0);
    EXPECT_TRUE(sounds.played.isEmpty());
    EXPECT_TRUE(log.events().isEmpty());
}

} // namespace
} // namespace tarvel::test
