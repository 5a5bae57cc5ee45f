/*
 * Sets up the ground the inspector tests stand on, shows the pane at a given size and reads assets
 * back from the database. The thumbnail loader is made once the library is open, and the pane is
 * built from the fixture's services as they are at that moment.
 */
#include "inspectorfixture.h"

#include "platform/blockingwait.h"
#include "platform/notificationcenter.h"

#include <QCoreApplication>

namespace tarvel::test {

void InspectorTest::SetUp() {
    ASSERT_NO_FATAL_FAILURE(openNewLibrary(QStringLiteral("References"), LibraryColor::blue, LibraryServices{},
                                           &NotificationCenter::defaultCenter()));
    loader = std::make_unique<ThumbnailLoader>(cache);
}

std::unique_ptr<InspectorViewController> InspectorTest::makeInspector(QSize size) {
    auto inspector = std::make_unique<InspectorViewController>(services());
    inspector->resize(size);
    inspector->show();
    QCoreApplication::processEvents();
    return inspector;
}

void InspectorTest::announceAssetChanges() {
    settle();
    // The clock moves by hand: the first settle finishes the writes, the second runs what the
    // elapsed debounce released.
    clock.advance(LibraryManager::assetsDidChangeDebounceInterval);
    settle();
}

Asset InspectorTest::storedAsset(const Uuid &id) {
    settle();
    const Result<AssetList> stored = blockingWait(database.fetchAllAssets());
    EXPECT_TRUE(stored);
    if (stored) {
        for (const Asset &asset : *stored) {
            if (asset.id == id)
                return asset;
        }
    }
    ADD_FAILURE() << "the database holds no asset " << id.toString().toStdString();
    return {};
}

} // namespace tarvel::test
