#include "browser/content/graphkeywordindex.h"
#include "browser/content/graphkeywordindexcache.h"
#include "library/librarymanager.h"
#include "library/openlibraryfixture.h"
#include "support/busyglobalpool.h"
#include "support/sharedchunks.h"
#include "support/waituntil.h"

#include <gtest/gtest.h>

namespace tarvel::test {
namespace {

class GraphKeywordIndexCacheTest : public OpenLibraryTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(openNewLibrary(QStringLiteral("References"), LibraryColor::blue));
    }
    void TearDown() override { closeLibrary(); }
};

// An edit in place while the index's build still holds its copy of the library's list copies one chunk of
// the list at most, and the next build indexes the edited list.
TEST_F(GraphKeywordIndexCacheTest,
       an_edit_while_the_index_is_built_copies_one_chunk_and_the_next_build_takes_it) {
    const Uuid tagID = Uuid::create();
    QList<Asset> assets;
    for (int number = 0; number < 3'000; ++number) {
        Asset asset;
        asset.id = Uuid::create();
        asset.name = QStringLiteral("Screen %1").arg(number);
        asset.aiLabels = number % 2 == 0 ? QStringLiteral("button, form") : QStringLiteral("chart");
        if (number % 100 == 0)
            asset.tagIDs = {tagID};
        assets.append(asset);
    }
    manager->assets.set(std::move(assets)); // the manager's alone
    GraphKeywordIndexCache cache(*manager, clock);
    {
        // No thread is free for the build, which holds its copy of the list while it waits for one.
        const BusyGlobalPool busyPool(0);
        clock.advance(GraphKeywordIndexCache::quietPeriod);
        const AssetList before = manager->assets.get();
        manager->addTagToAssets({before.at(7).id}, tagID);
        EXPECT_GE(sharedChunks(before, manager->assets.get()), before.chunkCount() - 1)
            << "one chunk copied at most";
    }
    clock.advance(GraphKeywordIndexCache::quietPeriod);
    ASSERT_TRUE(waitUntil([&cache] { return cache.hasCurrentIndex(); }));
    const GraphKeywordIndexCache::Snapshot list = cache.snapshot();
    const GraphKeywordIndex whole(list.assets, list.revision);
    ASSERT_EQ(list.index->size(), whole.size());
    EXPECT_EQ(list.index->positionsWithTag(tagID), whole.positionsWithTag(tagID));
    EXPECT_EQ(list.index->positionsWithTag(tagID).size(), 31u) << "the edited asset among them";
    EXPECT_EQ(list.index->positionsWithWord(QStringLiteral("chart")),
              whole.positionsWithWord(QStringLiteral("chart")));
    for (const Asset &asset : list.assets)
        ASSERT_EQ(list.index->positionOf(asset.id), whole.positionOf(asset.id));
}

} // namespace
} // namespace tarvel::test
