/*
 * Checks how the inspector's preview and its primary action follow the selection, the kind of file
 * and the place the asset is looked at from. Thumbnails load and videos open in the background, so
 * those tests poll with waitUntil before judging a result. The tables of cases cover the rules
 * that depend on values alone, such as the height of the box or the title of the button. Where a
 * test needs its own decoder or a real video file, it puts that in place before the pane is made.
 */
#include "inspectorfixture.h"

#include "browser/inspector/navigationbadgeview.h"
#include "browser/inspector/previewplaybutton.h"
#include "media/videoplayer.h"
#include "support/ffmpegtool.h"
#include "support/requiredtool.h"
#include "support/sampleasset.h"
#include "support/semaphore.h"

#include <QTest>

#include <atomic>

namespace tarvel::test {
namespace {

using namespace std::chrono_literals;

using InspectorPreview = InspectorTest;

// One kind of file and what the pane must make of it. Just the start of the subtitle is given,
// because the text goes on after the kind.
struct TypeCase {
    FileType type;
    const char *subtitleStart;
    bool playButton;
};

class InspectorFileTypes : public InspectorTest, public testing::WithParamInterface<TypeCase> {};

TEST_P(InspectorFileTypes, each_kind_of_file_shows_its_kind_its_thumbnail_and_a_play_button_only_for_video) {
    const TypeCase &type = GetParam();
    const Asset shown = addAsset(QStringLiteral("Sample"), QSize(400, 200), type.type, QColor(200, 40, 40));
    auto inspector = makeInspector();

    inspector->updateSelection({shown.id});

    EXPECT_TRUE(inspector->headerView().subtitleText().startsWith(QString::fromLatin1(type.subtitleStart)))
        << inspector->headerView().subtitleText().toStdString();
    InspectorPreviewView &preview = inspector->previewView();
    EXPECT_EQ(preview.playButton().isVisible(), type.playButton);
    ASSERT_TRUE(waitUntil([&] { return !preview.thumbnail().isNull(); }));
    // The sample was filled with red 200; anything from 192 to 208 passes, which leaves room for
    // lossy compression and scaling.
    EXPECT_NEAR(preview.thumbnail().pixelColor(10, 10).red(), 200, 8);
    // 2:1 in a preview 304 pixels wide.
    EXPECT_NEAR(preview.heightConstant(), preview.width() / 2.0, 0.01);
    // Called directly, since there is no visible button to click for the other kinds; for those
    // the call must leave the preview without a player.
    preview.togglePlayback();
    EXPECT_EQ(preview.player() != nullptr, type.playButton);
}

INSTANTIATE_TEST_SUITE_P(Kinds, InspectorFileTypes,
                         testing::Values(TypeCase{FileType::image, "Image. ", false},
                                         TypeCase{FileType::video, "MPEG-4 movie. ", true},
                                         TypeCase{FileType::gif, "GIF image. ", false},
                                         TypeCase{FileType::svg, "SVG image. ", false},
                                         TypeCase{FileType::pdf, "PDF document. ", false}));

struct HeightCase {
    qint64 width;
    qint64 height;
    int previewWidth;
    double expectedHeight;
};

class InspectorPreviewHeight : public InspectorTest, public testing::WithParamInterface<HeightCase> {};

// The preview stands alone here, without a pane or a thumbnail, so the height can come only from
// the asset's stored width and height and the width of the box.
TEST_P(InspectorPreviewHeight, the_box_follows_the_aspect_ratio_up_to_240) {
    const HeightCase &size = GetParam();
    Asset asset = plainImageAsset(QStringLiteral("Tall"), QStringLiteral("tall.png"), clock.now());
    asset.width = size.width;
    asset.height = size.height;
    InspectorPreviewView preview(services());
    preview.resize(size.previewWidth, 240);
    preview.configure(asset);
    EXPECT_NEAR(preview.heightConstant(), size.expectedHeight, 0.01);
}

// The height is the preview's width times the asset's height over its width, at most 240. 4000 by
// 1000 at 300 wide gives 75, and 1600 by 900 gives 168.75. 1000 by 5000 would give 1500 and is
// held at 240. A width of 0 allows no ratio, and the box is then square: 200 for 200.
INSTANTIATE_TEST_SUITE_P(Sizes, InspectorPreviewHeight,
                         testing::Values(HeightCase{1000, 5000, 300, 240}, HeightCase{4000, 1000, 300, 75},
                                         HeightCase{0, 600, 200, 200}, HeightCase{10, 5000, 300, 240},
                                         HeightCase{1600, 900, 300, 168.75}));

// Two assets of plain, opposite colours, with the first one's decoding held back until the second
// is on show, so that the order in which the thumbnails finish is fixed and not left to chance.
TEST_F(InspectorPreview, a_late_thumbnail_of_an_asset_no_longer_shown_is_dropped) {
    const Asset slow = addAsset(QStringLiteral("Slow"), QSize(400, 300), FileType::image, QColor(200, 0, 0));
    const Asset fast = addAsset(QStringLiteral("Fast"), QSize(400, 300), FileType::image, QColor(0, 0, 200));
    test::Semaphore releaseSlow;
    // Atomic because the decoder sets it on a thread of the loader while the test polls it; the
    // decoder cannot run on the test's thread, which has to go on to release it.
    std::atomic<bool> slowStarted = false;
    const QString slowKey = slow.id.toString();
    // Stands in front of the real decoder and blocks for files whose path contains the slow
    // asset's id. It must be in place before makeInspector, as the pane takes its loader from the
    // services it is built with.
    loader = std::make_unique<ThumbnailLoader>(cache, [&](const QString &file, int size, bool unlimited) {
        if (file.contains(slowKey)) {
            slowStarted = true;
            releaseSlow.acquire();
        }
        return ThumbnailLoader::decodeThumbnail(file, size, unlimited);
    });
    auto inspector = makeInspector();
    InspectorPreviewView &preview = inspector->previewView();

    inspector->updateSelection({slow.id});
    // The selection may move on only after the slow decoding has begun; before that the request
    // could be given up unstarted and no late result would ever come.
    ASSERT_TRUE(waitUntil([&] { return slowStarted.load(); }));
    inspector->updateSelection({fast.id});
    ASSERT_TRUE(waitUntil([&] { return !preview.thumbnail().isNull(); }));
    releaseSlow.release();
    // The slow picture in the cache proves that its decoding ran to the end. The events processed
    // next give its result the chance to reach the preview, which must ignore it.
    ASSERT_TRUE(waitUntil([&] {
        return cache.image(ThumbnailLoader::cacheKey(slow.id, false, 0, true)).has_value();
    }));
    QCoreApplication::processEvents();

    // The fast asset's blue, give or take what JPEG does to it.
    EXPECT_NEAR(preview.thumbnail().pixelColor(5, 5).blue(), 200, 8);
    // The slow asset has red 200 and the fast one red 0, so a late thumbnail that got through
    // would show here.
    EXPECT_LT(preview.thumbnail().pixelColor(5, 5).red(), 20);
}

TEST_F(InspectorPreview, a_video_that_cannot_be_played_says_so_in_the_preview_and_another_asset_drops_the_player) {
    // The grid fixture writes no file for a video: the player fails to open it.
    const Asset video = addAsset(QStringLiteral("Clip"), QSize(320, 180), FileType::video);
    const Asset image = addAsset(QStringLiteral("Still"), QSize(320, 180));
    auto inspector = makeInspector();
    inspector->updateSelection({video.id});
    InspectorPreviewView &preview = inspector->previewView();

    QTest::mouseClick(&preview.playButton(), Qt::LeftButton);
    ASSERT_NE(preview.player(), nullptr);
    // The player exists right after the click, but opening the file fails some time later, so the
    // message is waited for.
    ASSERT_TRUE(waitUntil([&] { return !preview.playerError().isEmpty(); }));
    EXPECT_EQ(preview.playerError(), QStringLiteral("This video cannot be played. Its file may be damaged, or in a "
                                                    "format that is not supported."));
    EXPECT_FALSE(preview.isPlaying());
    EXPECT_FALSE(preview.playButton().showsPause());

    // Choosing an image must clear away the player, its message and the button together, or the
    // video's failure would be shown over the still picture.
    inspector->updateSelection({image.id});
    EXPECT_EQ(preview.player(), nullptr);
    EXPECT_TRUE(preview.playerError().isEmpty());
    EXPECT_FALSE(preview.playButton().isVisible());
}

TEST_F(InspectorPreview, a_video_played_to_its_end_waits_at_its_start_and_the_next_click_plays_it_with_the_same_player) {
    if (ffmpegProgram().isEmpty())
        SKIP_WITHOUT_TOOL("the ffmpeg tool, to make a video");
    const Asset video = addAsset(QStringLiteral("Clip"), QSize(320, 180), FileType::video);
    // Puts a real clip where the library expects the asset's file: 0.6 seconds at 25 frames a
    // second, which is 15 frames, short enough to play through in a test.
    ASSERT_TRUE(writeTestVideo(manager->assetFileURL(video)->toLocalFile(),
                               QStringLiteral("testsrc=size=320x180:rate=25:duration=0.6")));
    auto inspector = makeInspector();
    inspector->updateSelection({video.id});
    InspectorPreviewView &preview = inspector->previewView();

    QTest::mouseClick(&preview.playButton(), Qt::LeftButton);
    VideoPlayer *player = preview.player();
    ASSERT_NE(player, nullptr);
    EXPECT_TRUE(preview.playButton().showsPause());
    // At its end it goes back to the start and waits there, paused, with the play symbol: no loop.
    ASSERT_TRUE(test::waitUntil([&preview] { return !preview.isPlaying(); }, 10s));
    EXPECT_TRUE(preview.playerError().isEmpty()) << preview.playerError().toStdString();
    EXPECT_FALSE(preview.playButton().showsPause());
    EXPECT_FALSE(player->isPlaying());
    // Pausing and going back to the start are two steps of the player, so the position is waited
    // for on its own.
    ASSERT_TRUE(test::waitUntil([player] { return player->position() == 0; }, 10s));

    QTest::mouseClick(&preview.playButton(), Qt::LeftButton);
    // The same pointer means that the player was kept and started again, not replaced by a new
    // one.
    EXPECT_EQ(preview.player(), player);
    EXPECT_TRUE(preview.isPlaying());
    EXPECT_TRUE(preview.playButton().showsPause());
    EXPECT_TRUE(player->isPlaying());
    // A position past 0 shows that the video really advances; the flags above could be set without
    // that.
    ASSERT_TRUE(test::waitUntil([player] { return player->position() > 0; }, 10s));
}

// Where the asset is looked at from, with the action the main button must then offer and whether
// the navigation badge shows on the preview.
struct ModeCase {
    InspectorViewController::PreviewModes modes;
    InspectorActionsBar::PrimaryActionMode mode;
    bool badgeShown;
};

class InspectorPrimaryAction : public InspectorTest, public testing::WithParamInterface<ModeCase> {};

TEST_P(InspectorPrimaryAction, the_primary_action_and_the_badge_follow_where_the_asset_is_looked_at) {
    const ModeCase &context = GetParam();
    const Asset first = addAsset(QStringLiteral("First"), QSize(800, 600));
    const Asset second = addAsset(QStringLiteral("Second"), QSize(800, 600));
    auto inspector = makeInspector();
    QList<QString> requests;
    // The first handler answers requests for similar assets and the second requests to view in
    // full. Each notes its own word and the asset's name, so a request sent to the wrong handler
    // or for the wrong asset is seen.
    inspector->setActionHandlers(
        {[&](const Asset &asset) { requests.append(QStringLiteral("similar ") + asset.name); },
         [&](const Asset &asset) { requests.append(QStringLiteral("full ") + asset.name); }});
    inspector->updateSelection({first.id, second.id});

    // Set after the selection, so the pane has to update a button and a badge that are already on
    // show.
    inspector->setPreviewModes(context.modes);

    InspectorActionsBar &bar = inspector->actionsBar();
    EXPECT_EQ(bar.primaryActionMode(), context.mode);
    EXPECT_EQ(bar.primaryButton().title(), InspectorActionsBar::primaryActionTitle(context.mode));
    EXPECT_EQ(inspector->previewView().navigationBadge()->isVisible(), context.badgeShown);
    // A press without a release is enough to set off this button.
    QTest::mousePress(&bar.primaryButton(), Qt::LeftButton);
    using Mode = InspectorActionsBar::PrimaryActionMode;
    if (context.mode == Mode::openInFinder) {
        // Revealed once, with one file: the first of the two selected assets, which is the one the
        // pane shows.
        EXPECT_EQ(desktop.revealed, (QList<QList<QUrl>>{{*manager->assetFileURL(first)}}));
        EXPECT_TRUE(requests.isEmpty());
    } else {
        EXPECT_EQ(requests, QList<QString>{(context.mode == Mode::exploreSimilar ? QStringLiteral("similar ")
                                                                                 : QStringLiteral("full ")) +
                                           first.name});
    }
}

using Modes = InspectorViewController::PreviewModes;
using Mode = InspectorActionsBar::PrimaryActionMode;
// The badge shows only in the first row, where no flag is set. The first flag alone hides the
// badge but leaves the action as it was, the first two together turn it into revealing the file,
// and the third alone turns it into viewing in full.
INSTANTIATE_TEST_SUITE_P(Contexts, InspectorPrimaryAction,
                         testing::Values(ModeCase{Modes{false, false, false}, Mode::exploreSimilar, true},
                                         ModeCase{Modes{true, false, false}, Mode::exploreSimilar, false},
                                         ModeCase{Modes{true, true, false}, Mode::openInFinder, false},
                                         ModeCase{Modes{false, false, true}, Mode::viewInFull, false}));

TEST_F(InspectorPreview, requests_nothing_answers_are_disabled_and_a_double_click_views_the_asset_in_full) {
    const Asset shown = addAsset(QStringLiteral("Logo"), QSize(800, 600));
    auto inspector = makeInspector();
    inspector->updateSelection({shown.id});
    EXPECT_FALSE(inspector->actionsBar().primaryButton().isEnabled());

    QList<Uuid> viewed;
    // Only the second handler is given. The main button asks for similar assets in this mode, so
    // it stays disabled, while the double click goes to the handler that is there.
    inspector->setActionHandlers({{}, [&](const Asset &asset) { viewed.append(asset.id); }});
    EXPECT_FALSE(inspector->actionsBar().primaryButton().isEnabled());
    QTest::mouseDClick(&inspector->previewView(), Qt::LeftButton);
    EXPECT_EQ(viewed, QList<Uuid>{shown.id});
}

} // namespace
} // namespace tarvel::test
