/*
 * Builds the surroundings each sidebar test runs in and takes them down again. SetUp goes from the
 * temporary folder to the defaults file, the settings and then the library, since each step needs
 * the one before; services() hands out references to these members, so it is called only after
 * SetUp.
 */
#include "sidebarfixture.h"

#include "platform/notificationcenter.h"
#include "support/sampleasset.h"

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
    return SidebarServices{*manager, *settings, clock, sounds, prompts, &undoStack, [this] { ++errorSounds; }, cardSources};
}

Asset SidebarTest::addAsset(const QString &name, double daysAgo) {
    // `daysAgo` is a double, so the product is worked out in floating point and cannot overflow an
    // int: the default 30 days give 2,592,000,000 ms, and half a day gives 43,200,000.
    Asset asset = plainImageAsset(name, name + QStringLiteral(".png"),
                                  clock.now().addMSecs(qint64(-daysAgo * 24 * 3600 * 1000)));
    addToLibrary(asset);
    return asset;
}

Uuid SidebarTest::addFolder(const QString &name) {
    manager->createFolder(name);
    // Relies on the manager putting a new folder at the end of its list.
    return manager->folders.get().last().id;
}

} // namespace tarvel::test
