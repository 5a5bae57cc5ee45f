// A library may come from someone else, and its database with it: a trashed asset's row may be stored
// under a live asset's id spelt in lower case. Emptying the trash or deleting it permanently must not take
// the live asset with it: the row in the other spelling is refused at the open, told on the console, and
// never matched to the live one.

#include "importfixture.h"
#include "library/librarynotification.h"
#include "media/thumbnailfiles.h"
#include "platform/consolecapture.h"

#include <QFileInfo>

namespace tarvel::test {
namespace {

class TamperedIdTest : public ImportTest {
protected:
    TamperedIdTest() {
        notifications.observe(LibraryNotification::libraryFilesNotice, &observer, [this](const Notification &told) {
            notices.append(told.userInfo.value(QStringLiteral("message")).toString());
        });
    }

    // A library with a live asset and a trashed one whose row then takes the live asset's id in lower
    // case; opened again.
    void makeLibrary() {
        library = openNewLibrary(QStringLiteral("Shared"));
        const Result<Asset> live = importFile(writeFlatImage(QStringLiteral("live.png"), {40, 40}, Qt::red));
        const Result<Asset> trashed = importFile(writeFlatImage(QStringLiteral("trashed.png"), {40, 40}, Qt::blue));
        ASSERT_TRUE(live && trashed);
        liveAsset = *live;
        manager->moveAssetsToTrash({trashed->id});
        ASSERT_TRUE(waitUntil([this] { return console.contains(QStringLiteral("🗑️ Moved asset to trash")); }));
        close();
        ASSERT_NO_FATAL_FAILURE(runSqlOn(library, QStringLiteral("UPDATE assets SET id = lower(?) WHERE id = ?"),
                                         {liveAsset.id.toString(), trashed->id.toString()}));
        console.clear();
        notices.clear();
        ASSERT_TRUE(open(library));
    }

    void expectTheLiveAssetWhole(const std::string &when) {
        QStringList names;
        for (const Asset &asset : manager->assets.get())
            names.append(asset.name);
        EXPECT_EQ(names, QStringList{QStringLiteral("live")}) << when;
        EXPECT_TRUE(QFileInfo::exists(assetFile(liveAsset))) << when;
        EXPECT_TRUE(QFileInfo::exists(ThumbnailFiles::smallFilePath(thumbnailsFolder(), liveAsset.id))) << when;
    }

    Library library;
    Asset liveAsset;
    ConsoleCapture console;
    QObject observer;
    QStringList notices;
};

TEST_F(TamperedIdTest, a_trashed_row_under_a_live_id_in_lower_case_is_refused_and_deletes_nothing) {
    ASSERT_NO_FATAL_FAILURE(makeLibrary());
    EXPECT_TRUE(console.lines().join(u'\n').contains(QStringLiteral("⚠️ Skipped an unreadable row of assets")))
        << console.lines().join(u'\n').toStdString();
    // Told in the window too, once the open is done.
    EXPECT_EQ(notices, QStringList{QStringLiteral("1 asset of this library could not be read and is left out: id \"") +
                                   liveAsset.id.toString().toLower() +
                                   QStringLiteral("\" is a UUID not in upper case, as no asset's id is stored.")});
    EXPECT_TRUE(manager->trashedAssets().isEmpty()) << "the refused row is nothing the user can delete";
    ASSERT_NO_FATAL_FAILURE(expectTheLiveAssetWhole("opened"));

    manager->emptyTrash();
    ASSERT_NO_FATAL_FAILURE(expectTheLiveAssetWhole("trash emptied"));
    close();
    ASSERT_TRUE(open(library));
    ASSERT_NO_FATAL_FAILURE(expectTheLiveAssetWhole("opened again"));
}

} // namespace
} // namespace tarvel::test
