#include "sidebarfixture.h"

#include "platform/notificationcenter.h"

namespace tarvel::test {

SidebarTest::SidebarTest()
    : OpenLibraryTest(QDateTime(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC)) {}

void SidebarTest::SetUp() {
    ASSERT_TRUE(root.isValid());
    defaults = std::make_unique<UserDefaults>(root.filePath(QStringLiteral("defaults.ini")));
    settings = std::make_unique<AppSettings>(*defaults);
    settings->extensionBannerDismissed.set(true);
    // The sidebar's observers listen on the default centre, as in the application.
    ASSERT_NO_FATAL_FAILURE(openNewLibrary(QStringLiteral("Moodboards"), LibraryColor::teal, LibraryServices{},
                                           &NotificationCenter::defaultCenter()));
}

void SidebarTest::TearDown() {
    closeLibrary();
    settle();
}

SidebarServices SidebarTest::services() {
    return SidebarServices{*manager, *settings, clock, sounds, &undoStack, [this] { ++errorSounds; }, cardSources};
}

Asset SidebarTest::addAsset(const QString &name, double daysAgo) {
    Asset asset;
    asset.id = Uuid::create();
    asset.name = name;
    asset.fileType = FileType::image;
    asset.width = 800;
    asset.height = 600;
    asset.dateAdded = clock.now().addMSecs(qint64(-daysAgo * 24 * 3600 * 1000));
    asset.dateModified = asset.dateAdded;
    asset.filePath = name + QStringLiteral(".png");
    addToLibrary(asset);
    return asset;
}

Uuid SidebarTest::addFolder(const QString &name) {
    manager->createFolder(name);
    return manager->folders.get().last().id;
}

} // namespace tarvel::test
