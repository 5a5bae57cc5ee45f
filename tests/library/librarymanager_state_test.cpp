#include "librarymanagerfixture.h"

#include "library/assetprocessingstate.h"
#include "library/captureimporterror.h"
#include "library/librarynotification.h"
#include "storage/folderurl.h"
#include "support/qtprinters.h"
#include "support/visionqueuetestseam.h"

namespace tarvel::test {
namespace {

using namespace std::chrono_literals;

Asset assetNamed(const QString &name) {
    Asset asset;
    asset.id = Uuid::create();
    asset.name = name;
    asset.filePath = QStringLiteral("2024/05/") + name;
    return asset;
}

TEST_F(LibraryManagerTest, a_burst_of_asset_changes_posts_once_after_the_last) {
    for (int call = 0; call < 3; ++call) {
        if (call > 0)
            clock.advance(50ms);
        manager->notifyAssetsDidChange(false);
    }
    clock.advance(199ms);
    EXPECT_EQ(postsOf(LibraryNotification::libraryAssetsDidChange), 0);
    EXPECT_TRUE(manager->isAssetsDidChangePending());

    clock.advance(1ms);
    EXPECT_EQ(postsOf(LibraryNotification::libraryAssetsDidChange), 1);
    clock.advance(1s);
    EXPECT_EQ(postsOf(LibraryNotification::libraryAssetsDidChange), 1);
    EXPECT_FALSE(manager->isAssetsDidChangePending());
}

TEST_F(LibraryManagerTest, an_immediate_post_replaces_the_pending_one) {
    manager->notifyAssetsDidChange(false);
    clock.advance(100ms);

    manager->notifyAssetsDidChange(true);
    EXPECT_EQ(postsOf(LibraryNotification::libraryAssetsDidChange), 1);

    clock.advance(1s);
    EXPECT_EQ(postsOf(LibraryNotification::libraryAssetsDidChange), 1);
}

TEST_F(LibraryManagerTest, the_asset_changes_post_carries_the_manager) {
    QObject *sender = nullptr;
    notifications.observe(LibraryNotification::libraryAssetsDidChange, &observer,
                          [&sender](const Notification &posted) { sender = posted.object; });

    manager->notifyAssetsDidChange(true);

    EXPECT_EQ(sender, manager.get());
}

TEST_F(LibraryManagerTest, library_folders_follow_the_open_library) {
    EXPECT_FALSE(manager->assetsDirectory());
    EXPECT_FALSE(manager->thumbnailsDirectory());

    Library library = makeLibrary(QStringLiteral("unused"));
    library.path = folderURL(QStringLiteral("/x/My Library"));
    manager->currentLibrary.set(library);

    EXPECT_EQ(manager->assetsDirectory(),
              QUrl::fromLocalFile(QStringLiteral("/x/My Library/Library/Assets/")));
    EXPECT_EQ(manager->thumbnailsDirectory(),
              QUrl::fromLocalFile(QStringLiteral("/x/My Library/Library/Thumbnails/")));
}

TEST_F(LibraryManagerTest, an_asset_file_never_resolves_outside_the_assets_folder) {
    Library library = makeLibrary(QStringLiteral("unused"));
    library.path = folderURL(QStringLiteral("/x/Lib"));
    manager->currentLibrary.set(library);

    const struct {
        QString filePath;
        std::optional<QString> expected;
    } cases[] = {
        {QStringLiteral("2024/05/a.png"), QStringLiteral("/x/Lib/Library/Assets/2024/05/a.png")},
        {QStringLiteral("2024/../b.png"), QStringLiteral("/x/Lib/Library/Assets/b.png")},
        {QStringLiteral("../../settings.json"), std::nullopt},
        {QStringLiteral("/etc/passwd"), std::nullopt},
        {QString(), std::nullopt},
    };
    for (const auto &[filePath, expected] : cases) {
        Asset asset = assetNamed(QStringLiteral("a.png"));
        asset.filePath = filePath;
        const std::optional<QUrl> file = manager->assetFileURL(asset);
        EXPECT_EQ(file.has_value(), expected.has_value()) << filePath.toStdString();
        if (file && expected) {
            EXPECT_EQ(file->toLocalFile(), *expected);
        }
    }
}

TEST_F(LibraryManagerTest, storing_an_equal_asset_list_publishes_nothing) {
    const QList<Asset> stored = {assetNamed(QStringLiteral("a.png")), assetNamed(QStringLiteral("b.png"))};
    manager->assets.set(stored);
    int publications = 0;
    manager->assets.observe(&observer, [&publications](const QList<Asset> &) { ++publications; });

    manager->assets.set(stored);
    EXPECT_EQ(publications, 0);

    QList<Asset> edited = stored;
    edited[1].notes = QStringLiteral("changed");
    manager->assets.set(edited);
    EXPECT_EQ(publications, 1);

    // A change made in place is published even when it leaves the list as it was.
    manager->assets.mutate([](QList<Asset> &assets) { assets[0].name = assets[0].name; });
    EXPECT_EQ(publications, 2);
}

TEST_F(LibraryManagerTest, starts_with_no_library_and_the_default_settings) {
    EXPECT_FALSE(manager->currentLibrary.get());
    EXPECT_EQ(manager->librarySettings.get(), LibrarySettings{});
    EXPECT_FALSE(manager->isLoaded.get());
    EXPECT_FALSE(manager->captureImportsReady.get());
    EXPECT_EQ(manager->visionQueue().lastQueueProgressAt().get(), clock.now());
    EXPECT_LT(manager->visionQueue().lastCaptureWarmupAttemptAt().get(), clock.now().addYears(-1000));
}

TEST_F(LibraryManagerTest, cancelling_a_queued_asset_removes_every_occurrence) {
    const Uuid queued = Uuid::create();
    const Uuid other = Uuid::create();
    VisionQueue &queue = manager->visionQueue();
    VisionQueueTestSeam::setQueued(queue, {queued, other, queued});
    VisionQueueTestSeam::setStates(queue, {{queued, AssetProcessingState::queued()}});
    VisionQueueTestSeam::setRun(queue, 3);

    manager->cancelVisionProcessing(queued);

    EXPECT_EQ(manager->visionQueue().processingQueue().get(), QList<Uuid>{other});
    EXPECT_EQ(manager->visionQueue().queueTotalAtStart().get(), 2);
    EXPECT_TRUE(manager->visionQueue().processingStates().get().isEmpty());
    EXPECT_EQ(postsOf(LibraryNotification::assetProcessingStateChanged), 1);
}

TEST_F(LibraryManagerTest, cancelling_the_asset_under_analysis_discards_its_result) {
    const Uuid running = Uuid::create();
    VisionQueueTestSeam::setAssetUnderAnalysis(manager->visionQueue(), running);
    VisionQueueTestSeam::setRun(manager->visionQueue(), 2);

    manager->cancelVisionProcessing(running);

    EXPECT_TRUE(manager->visionQueue().cancelledAssetIDs().get().contains(running));
    EXPECT_EQ(manager->visionQueue().queueTotalAtStart().get(), 1);
    // No processing state, so nothing to announce.
    EXPECT_EQ(postsOf(LibraryNotification::assetProcessingStateChanged), 0);
}

TEST_F(LibraryManagerTest, cancelling_the_last_asset_of_a_run_ends_the_run) {
    const Uuid finished = Uuid::create();
    VisionQueueTestSeam::setRun(manager->visionQueue(), 1, 1);
    VisionQueueTestSeam::setCancelled(manager->visionQueue(), {Uuid::create()});

    manager->cancelVisionProcessing(finished);

    EXPECT_EQ(manager->visionQueue().queueTotalAtStart().get(), 0);
    EXPECT_EQ(manager->visionQueue().queueProcessedCount().get(), 0);
    EXPECT_TRUE(manager->visionQueue().cancelledAssetIDs().get().isEmpty());
}

TEST_F(LibraryManagerTest, removing_a_processing_state_announces_the_asset) {
    const Uuid asset = Uuid::create();
    manager->visionQueue().setProcessingState(AssetProcessingState::failed(QStringLiteral("timeout")), asset);
    QVariantMap userInfo;
    notifications.observe(LibraryNotification::assetProcessingStateChanged, &observer,
                          [&userInfo](const Notification &posted) { userInfo = posted.userInfo; });

    manager->visionQueue().removeProcessingState(asset);

    EXPECT_EQ(userInfo.value(QStringLiteral("assetID")).value<Uuid>(), asset);
}

TEST_F(LibraryManagerTest, stopping_the_vision_queue_resets_it_and_can_turn_auto_queue_off) {
    ASSERT_TRUE(open(makeLibrary(QStringLiteral("Queue"))));
    LibrarySettings settings;
    settings.autoProcessUntaggedOnLibraryOpen = true;
    manager->updateLibrarySettings(settings);
    VisionQueue &queue = manager->visionQueue();
    VisionQueueTestSeam::setQueued(queue, {Uuid::create()});
    queue.setProcessingPaused(true);
    VisionQueueTestSeam::setLoopRunning(queue, true);
    VisionQueueTestSeam::setRun(queue, 4);

    manager->stopVisionQueue(true);

    EXPECT_TRUE(manager->visionQueue().processingQueue().get().isEmpty());
    EXPECT_FALSE(manager->visionQueue().isProcessingPaused().get());
    EXPECT_FALSE(manager->visionQueue().isLoopRunning().get());
    EXPECT_EQ(manager->visionQueue().queueTotalAtStart().get(), 0);
    EXPECT_FALSE(manager->librarySettings.get().autoProcessUntaggedOnLibraryOpen);
    EXPECT_FALSE(LibraryStore::loadSettings(*manager->currentLibrary.get()).autoProcessUntaggedOnLibraryOpen);
}

TEST(AssetProcessingState, failures_are_equal_only_with_the_same_reason) {
    EXPECT_EQ(AssetProcessingState::failed(QStringLiteral("a")),
              AssetProcessingState::failed(QStringLiteral("a")));
    EXPECT_NE(AssetProcessingState::failed(QStringLiteral("a")),
              AssetProcessingState::failed(QStringLiteral("b")));
    EXPECT_NE(AssetProcessingState::idle(), AssetProcessingState::queued());
    EXPECT_EQ(AssetProcessingState(), AssetProcessingState::idle());
}

TEST(CaptureImportError, describes_each_case) {
    const struct {
        CaptureImportError error;
        QString description;
    } cases[] = {
        {CaptureImportError::invalidPayload(QStringLiteral("Missing url")), QStringLiteral("Missing url")},
        {CaptureImportError::libraryUnavailable(), QStringLiteral("No library is currently open")},
        {CaptureImportError::unsupportedContent(),
         QStringLiteral("Capture payload does not contain importable content")},
        {CaptureImportError::decodeFailure(), QStringLiteral("Failed to decode capture content")},
        {CaptureImportError::downloadFailure(), QStringLiteral("Failed to download capture media")},
    };
    for (const auto &[error, description] : cases)
        EXPECT_EQ(error.description(), description);
}

} // namespace
} // namespace tarvel::test
