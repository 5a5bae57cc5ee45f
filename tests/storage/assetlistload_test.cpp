#include "databasefixture.h"

#include "platform/consolecapture.h"
#include "storage/assetlistload.h"

#include <algorithm>

using namespace tarvel;

namespace {

// Enough assets that the load cuts the table into several pieces, read on several threads; each asset
// differs from its neighbours, so an asset landing in another's place, or links attached to the
// wrong asset, would show.
QList<Asset> manyAssets(qsizetype count, const QList<Uuid> &folders, const QList<Uuid> &tags) {
    QList<Asset> assets;
    for (qsizetype i = 0; i < count; ++i) {
        Asset asset;
        asset.id = Uuid::create();
        asset.name = QStringLiteral("Asset %1").arg(i);
        asset.filePath = QStringLiteral("2025/03/%1.png").arg(i);
        asset.width = i;
        asset.dateAdded = storagetest::sampleDateAdded.addSecs(i);
        asset.dateModified = asset.dateAdded;
        if (i % 3 != 0) {
            QByteArray embedding(64, Qt::Uninitialized);
            std::fill(embedding.begin(), embedding.end(), char(i));
            asset.embedding = embedding;
        }
        if (i % 5 == 1)
            asset.aiPlatform = QStringLiteral("web");
        for (qsizetype f = 0; f < i % 3; ++f)
            asset.folderIDs.append(folders[(i + f) % folders.size()]);
        for (qsizetype t = 0; t < i % 4; ++t)
            asset.tagIDs.append(tags[(i + t) % tags.size()]);
        std::sort(asset.folderIDs.begin(), asset.folderIDs.end());
        std::sort(asset.tagIDs.begin(), asset.tagIDs.end());
        assets.append(asset);
    }
    return assets;
}

class AssetListLoad : public storagetest::DatabaseFixture {
protected:
    void SetUp() override { openDatabase(); }
};

TEST_F(AssetListLoad, a_table_read_in_pieces_comes_back_whole_in_row_order_with_its_links) {
    const QList<Uuid> folders{Uuid::create(), Uuid::create(), Uuid::create()};
    const QList<Uuid> tags{Uuid::create(), Uuid::create(), Uuid::create(), Uuid::create(), Uuid::create()};
    QList<Asset> expected = manyAssets(4 * assetlistload::minimumRowsPerPiece + 321, folders, tags);
    ASSERT_TRUE(database.insertAssets(expected));

    // Gaps in the row numbers, an unreadable row in the middle, and an asset filed in the legacy
    // column only.
    runSql(
        {QStringLiteral("DELETE FROM assets WHERE rowid BETWEEN 1200 AND 1450"),
         QStringLiteral("UPDATE assets SET id = 'not-a-uuid' WHERE rowid = 2500"),
         QStringLiteral("DELETE FROM assetFolders WHERE assetID = '%1'").arg(expected[2999].id.toString()),
         QStringLiteral("UPDATE assets SET folderID = '%1' WHERE rowid = 3000").arg(folders[2].toString())});
    expected[2999].folderIDs = {folders[2]};
    expected.remove(2499);
    expected.remove(1199, 251);

    ConsoleCapture console;
    const Result<AssetList> loaded = database.fetchAllAssets();
    ASSERT_TRUE(loaded) << loaded.error().toStdString();
    ASSERT_EQ(loaded->size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i)
        ASSERT_EQ(loaded->at(i), expected[i]) << "asset " << i << ", " << expected[i].name.toStdString();
    EXPECT_TRUE(console.lines()
                    .join(QLatin1Char('\n'))
                    .contains(QStringLiteral("⚠️ Skipped an unreadable row of assets")));

    // Links the unreadable row left behind belong to no one.
    const qsizetype linked = std::count_if(loaded->begin(), loaded->end(),
                                           [](const Asset &asset) { return !asset.tagIDs.isEmpty(); });
    EXPECT_EQ(linked, std::count_if(expected.begin(), expected.end(),
                                    [](const Asset &asset) { return !asset.tagIDs.isEmpty(); }));
}

TEST_F(AssetListLoad, an_empty_table_loads_as_an_empty_list) {
    const Result<AssetList> loaded = database.fetchAllAssets();
    ASSERT_TRUE(loaded) << loaded.error().toStdString();
    EXPECT_TRUE(loaded->isEmpty());
}

// A reader per core on small machines; on large ones no more than pay off, however many cores there are.
TEST(AssetListLoadReaders, a_load_takes_a_reader_per_core_up_to_three) {
    const std::pair<int, int> coresAndReaders[] = {{0, 1}, {1, 1}, {2, 2}, {3, 3}, {4, 3}, {8, 3}, {64, 3}};
    for (const auto &[cores, readers] : coresAndReaders)
        EXPECT_EQ(assetlistload::readersWorthStarting(cores), readers) << cores << " cores";
}

} // namespace
