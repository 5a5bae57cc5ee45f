/*
 * Checks the library manager's own state without importing or searching: when it posts asset
 * changes, how it derives folder and file locations from the open library, when its asset list
 * publishes, and what it starts with. Time moves only where a test advances the fixture's clock,
 * so the delays are exact and nothing sleeps. The folder tests put a library value straight into
 * currentLibrary rather than opening one, so their paths are worked out from that value alone. The
 * last test needs no manager and checks the sentences of the import errors.
 */
#include "librarymanagerfixture.h"

#include "library/captureimporterror.h"
#include "library/librarynotification.h"
#include "storage/folderurl.h"
#include "support/qtprinters.h"

namespace tarvel::test {
namespace {

using namespace std::chrono_literals;

// Each call makes a new id, so two assets of the same name are still unequal; a test that needs an
// equal list must reuse the one it made. The path follows the name: "a.png" gives "2024/05/a.png".
Asset assetNamed(const QString &name) {
    Asset asset;
    asset.id = Uuid::create();
    asset.name = name;
    asset.filePath = QStringLiteral("2024/05/") + name;
    return asset;
}

// Each call starts the 200 ms wait again. The calls come at 0, 50 and 100 ms, so the post is due
// at 300 ms: at 299 ms it is still pending, and one more millisecond brings it.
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
    // A further second would bring out a post left over from either of the earlier calls.
    clock.advance(1s);
    EXPECT_EQ(postsOf(LibraryNotification::libraryAssetsDidChange), 1);
    EXPECT_FALSE(manager->isAssetsDidChangePending());
}

TEST_F(LibraryManagerTest, an_immediate_post_replaces_the_pending_one) {
    manager->notifyAssetsDidChange(false);
    clock.advance(100ms);

    manager->notifyAssetsDidChange(true);
    EXPECT_EQ(postsOf(LibraryNotification::libraryAssetsDidChange), 1);

    // The replaced post was due 100 ms from here; the count stays at 1 only if the immediate post
    // cancelled it.
    clock.advance(1s);
    EXPECT_EQ(postsOf(LibraryNotification::libraryAssetsDidChange), 1);
}

TEST_F(LibraryManagerTest, the_asset_changes_post_carries_the_manager) {
    QObject *sender = nullptr;
    notifications.observe(LibraryNotification::libraryAssetsDidChange, &observer,
                          [&sender](const Notification &posted) { sender = posted.object; });

    manager->notifyAssetsDidChange(true);

    // Read straight after the call, so the immediate post must reach its observers before
    // notifyAssetsDidChange returns.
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

    // What counts is where the path ends once its ".." parts are resolved. "2024/../b.png" stays
    // within Assets, while "../../settings.json" climbs to /x/Lib, inside the library but outside
    // Assets. An absolute or empty path gives no file at all.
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
        // A mismatch was reported above; this keeps the comparison from reading an empty optional.
        if (file && expected) {
            EXPECT_EQ(file->toLocalFile(), *expected);
        }
    }
}

TEST_F(LibraryManagerTest, storing_an_equal_asset_list_publishes_nothing) {
    const QList<Asset> stored = {assetNamed(QStringLiteral("a.png")), assetNamed(QStringLiteral("b.png"))};
    manager->assets.set(stored);
    int publications = 0;
    manager->assets.observe(&observer, [&publications](const AssetList &) { ++publications; });

    // set compares the new list with the held one by value and stays silent when they are equal;
    // one changed field in one asset is enough to publish.
    manager->assets.set(stored);
    EXPECT_EQ(publications, 0);

    QList<Asset> edited = stored;
    edited[1].notes = QStringLiteral("changed");
    manager->assets.set(edited);
    EXPECT_EQ(publications, 1);

    // A change made in place is published even when it leaves the list as it was.
    manager->assets.mutate([](AssetList &assets) { assets[0].name = assets[0].name; });
    EXPECT_EQ(publications, 2);
}

TEST_F(LibraryManagerTest, starts_with_no_library_and_the_default_settings) {
    EXPECT_FALSE(manager->currentLibrary.get());
    EXPECT_EQ(manager->librarySettings.get(), LibrarySettings{});
    EXPECT_FALSE(manager->isLoaded.get());
    EXPECT_FALSE(manager->captureImportsReady.get());
    EXPECT_EQ(manager->visionQueue().lastQueueProgressAt().get(), clock.now());
    // Unlike the queue's progress time, which starts at the clock's present, this one starts more
    // than 1000 years before it.
    EXPECT_LT(manager->visionQueue().lastCaptureWarmupAttemptAt().get(), clock.now().addYears(-1000));
}

// Only invalidPayload carries its caller's text; the other cases have fixed sentences.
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
