/*
 * Exercises the media module loader and what is reached through it. The shared loader must find
 * the built module, while loaders given a temporary folder must fail with an error that names the
 * file and the cause. A player takes its loader at construction, so one whose folder is empty
 * shows a load failure surfacing as the player's own failure signal. The last tests use the shared
 * module for real work, playing a generated clip and reading a PDF. Player results arrive later
 * through signals, so the tests wait for them before checking counts.
 */
#include "media/mediamoduleloader.h"
#include "media/videoplayer.h"

#include "support/ffmpegtool.h"
#include "support/pdffixtures.h"
#include "support/waituntil.h"

#include <QFile>
#include <QLibraryInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <string>

using namespace tarvel;
using namespace tarvel::test;

namespace {

// The program's loader finds the module built beside the programs of the build tree.
TEST(MediaModuleLoader, the_module_built_with_the_program_is_found_and_loaded) {
    const MediaModuleLoader &loader = MediaModuleLoader::shared();
    ASSERT_NE(loader.module(), nullptr) << loader.error().toStdString();
    EXPECT_TRUE(loader.error().isEmpty());
    EXPECT_EQ(&MediaModuleLoader::shared(), &loader);
}

// A shared library that is no media module.
QString otherSharedLibrary() {
    // A genuine shared library gets past the format check that plain text fails, so the refusal
    // has to come from what the library does not offer.
    return QLibraryInfo::path(QLibraryInfo::LibrariesPath) + QStringLiteral("/libQt6Core.so.6");
}

struct BrokenModuleCase {
    const char *name;
    // What the folder holds under the module's name: nothing, text, or a shared library that is no module.
    QByteArray content;
    // Set only with `content` left empty: the text goes to the same path after the copy, so using
    // both would not leave the library intact.
    bool otherLibrary;
    // The part of the error that tells this case from the others. The slash ending the missing
    // case's text requires an absolute folder path to follow.
    const char *cause;
};

class MediaModuleLoaderFailures : public testing::TestWithParam<BrokenModuleCase> {};

TEST_P(MediaModuleLoaderFailures, a_missing_or_foreign_module_is_not_loaded_and_the_error_says_why) {
    const BrokenModuleCase &broken = GetParam();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(MediaModuleLoader::fileName);
    if (broken.otherLibrary) {
        ASSERT_TRUE(QFile::copy(otherSharedLibrary(), path));
    }
    // Empty content creates no file, which leaves the folder empty for the missing case and the
    // copied library untouched for the entry point case.
    if (!broken.content.isEmpty()) {
        // Closed at the end of this block, so the text is on disk before the loader looks.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(broken.content);
    }

    // Only the temporary folder is listed, so the module of the build tree cannot be found in its
    // place.
    const MediaModuleLoader loader({folder.path()});

    EXPECT_EQ(loader.module(), nullptr);
    EXPECT_TRUE(loader.error().startsWith(QStringLiteral("the media module "))) << loader.error().toStdString();
    EXPECT_TRUE(loader.error().contains(MediaModuleLoader::fileName)) << loader.error().toStdString();
    EXPECT_TRUE(loader.error().contains(QString::fromLatin1(broken.cause))) << loader.error().toStdString();
}

// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, MediaModuleLoaderFailures,
    testing::Values(BrokenModuleCase{"missing", {}, false, " is not in /"},
                    BrokenModuleCase{"not_a_library", "not a shared library", false, "cannot be loaded"},
                    BrokenModuleCase{"without_the_entry_point", {}, true, "built for another version"}),
    [](const testing::TestParamInfo<BrokenModuleCase> &info) { return std::string(info.param.name); });

TEST(VideoPlayer, without_the_module_a_video_fails_once_with_the_reason_and_never_plays) {
    QTemporaryDir empty;
    // Declared before the player, so that the loader outlives it.
    const MediaModuleLoader missing({empty.path()});
    VideoPlayer player(VideoPlayer::Sound::muted, missing);
    QSignalSpy failures(&player, &VideoPlayer::failed);

    // The clip does not exist either, so the reason checked below also shows that the missing
    // module is what gets reported, not the missing file.
    player.setSource(QUrl::fromLocalFile(QStringLiteral("/nonexistent/clip.mp4")));
    EXPECT_EQ(failures.count(), 0); // reported later, as a player reports a file it cannot open
    ASSERT_TRUE(waitUntil([&failures] { return failures.count() > 0; }));
    const QString reason = failures.at(0).at(0).toString();
    EXPECT_TRUE(reason.startsWith(QStringLiteral("video playback is not available (the media module ")))
        << reason.toStdString();

    player.play();
    player.setPosition(500);
    EXPECT_FALSE(player.isPlaying());
    EXPECT_EQ(player.position(), 0);
    // Failures are reported late, so a second one caused by the calls above could still be queued;
    // it gets its chance to arrive before the count is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(failures.count(), 1);
}

class ModuleVideoPlayer : public VideoFixtureTest {};

TEST_F(ModuleVideoPlayer, a_video_played_through_the_module_hands_over_frames_and_reports_its_end) {
    const QString clip = path(QStringLiteral("clip.mp4"));
    // 0.4 seconds at 25 frames a second makes ten frames, which keeps real-time playback short.
    ASSERT_TRUE(writeTestVideo(clip, QStringLiteral("testsrc=size=160x90:rate=25:duration=0.4")));
    VideoPlayer player(VideoPlayer::Sound::muted);
    QImage lastFrame;
    int frames = 0;
    QObject::connect(&player, &VideoPlayer::frameArrived, [&lastFrame, &frames](const QImage &frame) {
        ++frames;
        // A null frame is counted but not kept, so the size check below sees the last real picture
        // even if a null one follows it.
        if (!frame.isNull())
            lastFrame = frame;
    });
    // The spies are connected before the source is set, so no early signal is missed.
    QSignalSpy playing(&player, &VideoPlayer::playingChanged);
    QSignalSpy ended(&player, &VideoPlayer::mediaEnded);
    QSignalSpy failures(&player, &VideoPlayer::failed);
    // What the player reported, for a wait that ends without what it waited for.
    const auto reported = [&] {
        return "frames " + std::to_string(frames) + ", playing changes " + std::to_string(playing.count()) +
               ", failures " + std::to_string(failures.count()) +
               (failures.isEmpty() ? std::string() : " (" + failures.at(0).at(0).toString().toStdString() + ")") +
               ", position " + std::to_string(player.position()) + " ms";
    };

    player.setSource(QUrl::fromLocalFile(clip));
    player.play();

    // Played in real time: the bound is the suite's, for a busy machine and a slow build, and a failure ends
    // the wait with its reason.
    ASSERT_TRUE(waitUntil([&] { return ended.count() > 0 || failures.count() > 0; })) << reported();
    ASSERT_EQ(failures.count(), 0) << reported();
    EXPECT_EQ(lastFrame.size(), QSize(160, 90));
    // Stops the test when the list is empty, since the next line reads its first entry; the first
    // change must be to playing.
    ASSERT_GE(playing.count(), 1);
    EXPECT_TRUE(playing.at(0).at(0).toBool());
    player.setPosition(0);
    player.play();
    // Replays after the end was reached. A position above 0 shows that the clip advances again
    // after the rewind, not just that the player says it is playing.
    ASSERT_TRUE(waitUntil([&] { return (player.isPlaying() && player.position() > 0) || failures.count() > 0; }))
        << reported();
    EXPECT_EQ(failures.count(), 0) << reported();
}

TEST(MediaModule, a_pdf_document_is_read_through_the_module) {
    mediamodule::MediaModule *module = MediaModuleLoader::shared().module();
    ASSERT_NE(module, nullptr);
    QTemporaryDir folder;
    const QString pdf = folder.filePath(QStringLiteral("page.pdf"));
    ASSERT_TRUE(writeHalfRedPdf(pdf, QSizeF(200, 100)));

    std::unique_ptr<mediamodule::PdfDocument> document = module->createPdfDocument();
    ASSERT_TRUE(document->load(pdf));
    EXPECT_EQ(document->pageCount(), 1);
    EXPECT_EQ(document->pagePointSize(0).toSize(), QSize(200, 100));
    // Half the page's size in points, so the render follows the requested pixels and not the
    // page's own measure.
    EXPECT_EQ(document->render(0, QSize(100, 50)).size(), QSize(100, 50));
    EXPECT_FALSE(module->createPdfDocument()->load(folder.filePath(QStringLiteral("missing.pdf"))));
}

} // namespace
