#include "visionqueuefixture.h"

#include "library/librarynotification.h"
#include "platform/blockingwait.h"

namespace tarvel::test {
namespace {

using namespace std::chrono_literals;

// Edits the list entry in place, by position; the index is not checked, so the asset must have
// been added before.
void caption(LibraryManager &manager, qsizetype index, const QString &text) {
    manager.assets.mutate([&](AssetList &list) { list[index].aiCaption = text; });
}

TEST_F(VisionQueueTest, an_asset_without_analysis_text_gets_no_embedding_request) {
    const Asset a = addAsset(QStringLiteral("a"));
    blockingWait(manager->generateEmbedding(a));
    EXPECT_TRUE(embeddings.embeddedTexts.isEmpty());
    EXPECT_TRUE(consoleLines().isEmpty());
}

TEST_F(VisionQueueTest, a_failed_embedding_request_leaves_the_asset_and_the_cache_alone) {
    addAsset(QStringLiteral("a"));
    caption(*manager, 0, QStringLiteral("A login"));
    embeddings.failure = QStringLiteral("Embedding server unavailable");
    // Passes the asset as the list holds it now: a copy taken before caption() ran would have no
    // text and send no request, so the failure would never be reached.
    blockingWait(manager->generateEmbedding(manager->assets.get()[0]));
    EXPECT_EQ(consoleLines(), QStringList{"⚠️ Embedding failed for a: Embedding server unavailable"});
    EXPECT_EQ(manager->assets.get()[0].embedding, std::nullopt);
    EXPECT_TRUE(embeddings.cache.isEmpty());
}

TEST_F(VisionQueueTest, the_backfill_embeds_captioned_assets_without_a_vector_and_reports_progress) {
    // With 120 assets the run passes two steps of 50 and ends on a remainder of 20, so both the
    // step lines and the closing line are seen.
    for (int index = 0; index < 120; ++index)
        addAsset(QStringLiteral("asset %1").arg(index));
    const Asset trashed = addAsset(QStringLiteral("trashed")), empty = addAsset(QStringLiteral("empty")),
                done = addAsset(QStringLiteral("done"));
    // The positions follow the order of the addAsset calls: 0 to 119 are due, while 120 is in the
    // trash, 121 has no text and 122 already has a vector. Each of the last three fails just one
    // condition.
    manager->assets.mutate([](AssetList &list) {
        for (qsizetype index = 0; index < 120; ++index)
            list[index].aiCaption = QStringLiteral("caption");
        list[120].aiCaption = QStringLiteral("trashed");
        list[120].isInTrash = true;
        list[121].aiCaption = QString();
        list[122].aiCaption = QStringLiteral("done");
        list[122].embedding = QByteArray(8, '\0');
    });
    QList<std::pair<qint64, qint64>> progress;
    blockingWait(manager->generateMissingEmbeddings(
        [&progress](qint64 completed, qint64 total) { progress.append({completed, total}); }));

    // One report of 0 before the first asset and one after each: 1 + 120 = 121. It is an ASSERT
    // because first() and last() need a list that is not empty.
    ASSERT_EQ(progress.size(), 121);
    EXPECT_EQ(progress.first(), std::make_pair(qint64(0), qint64(120)));
    EXPECT_EQ(progress.last(), std::make_pair(qint64(120), qint64(120)));
    EXPECT_EQ(embeddings.embeddedTexts.size(), 120);
    const QStringList console = consoleLines();
    EXPECT_TRUE(console.contains(QStringLiteral("📊 Embedding 120 remaining assets...")));
    EXPECT_TRUE(console.contains(QStringLiteral("📊 Embedded 50/120")));
    EXPECT_TRUE(console.contains(QStringLiteral("📊 Embedded 100/120")));
    EXPECT_TRUE(console.contains(QStringLiteral("✅ Embedding complete: 120 assets")));
    EXPECT_FALSE(manager->isEmbeddingInProgress.get());

    // A second run finds nothing due, which shows that the first one left its vectors on the
    // assets.
    blockingWait(manager->generateMissingEmbeddings());
    EXPECT_EQ(consoleLines().last(), QStringLiteral("📊 All tagged assets already have embeddings"));
}

TEST_F(VisionQueueTest, semantic_search_merges_similarity_only_while_the_embedding_server_runs) {
    addAsset(QStringLiteral("Login screen"));
    const Asset similar = addAsset(QStringLiteral("Welcome"));
    addAsset(QStringLiteral("Catalog"));
    embeddings.cache.insert(similar.id, QByteArray(8, '\0'));
    // "Welcome" has no "log" in it, so it can come only from this match. "Catalog" has it only
    // inside the word and is expected to stay out, so a plain substring search on names would
    // break the test.
    embeddings.matches = {{similar.id, 0.35f}};

    // A query of blanks ends before the server is asked.
    EXPECT_TRUE(blockingWait(manager->semanticSearch(QStringLiteral("   "), 50)).isEmpty());
    EXPECT_TRUE(embeddings.searches.isEmpty());

    const auto names = [](const QList<Asset> &assets) {
        QStringList list;
        for (const Asset &asset : assets)
            list.append(asset.name);
        return list;
    };
    EXPECT_EQ(names(blockingWait(manager->semanticSearch(QStringLiteral("Log"), 50))),
              QStringList({"Login screen", "Welcome"}));
    // The query arrives in lower case, and a limit of 50 asks the server for 100 matches.
    EXPECT_EQ(embeddings.searches, QStringList{"log|100|0.2"});

    embeddings.running = false;
    EXPECT_EQ(names(blockingWait(manager->semanticSearch(QStringLiteral("log"), 50))), QStringList{"Login screen"});

    // The server must count as running again, or the search would skip it and the failure would
    // never be met.
    embeddings.running = true;
    embeddings.failure = QStringLiteral("down");
    EXPECT_EQ(names(blockingWait(manager->semanticSearch(QStringLiteral("log"), 50))), QStringList{"Login screen"});
    EXPECT_TRUE(consoleLines().contains(QStringLiteral("⚠️ Text embedding search failed: down")));
}

TEST_F(VisionQueueTest, regenerating_tags_queues_the_assets_only_with_a_vision_model) {
    const Asset a = addAsset(QStringLiteral("a"));
    vision.model.reset();
    EXPECT_FALSE(blockingWait(manager->regenerateAITags({a.id})));
    EXPECT_TRUE(consoleLines().contains(
        QStringLiteral("⚠️ No vision model downloaded. Please download a model in Settings → AI.")));
    EXPECT_EQ(manager->visionQueue().queueTotalAtStart().get(), 0);

    vision.model = QStringLiteral("test-model");
    // Paused, the queue keeps the id; a running one could take it out before the next lines look.
    manager->visionQueue().setProcessingPaused(true);
    EXPECT_TRUE(blockingWait(manager->regenerateAITags({a.id})));
    EXPECT_EQ(manager->visionQueue().processingQueue().get(), QList<Uuid>{a.id});
    EXPECT_TRUE(blockingWait(manager->regenerateAITags({})));
}

TEST_F(VisionQueueTest, label_pass_results_are_saved_with_the_asset_through_the_installed_handler) {
    const Asset a = addAsset(QStringLiteral("a"));
    ASSERT_TRUE(recording.labelResultHandler);
    // Calls the handler the manager installed, as a finished label pass would, with labels first
    // and recognised text second.
    blockingWait(recording.labelResultHandler(a.id, QStringLiteral("web site"), QStringLiteral("Sign in")));
    const Asset saved = manager->assets.get()[0];
    EXPECT_EQ(saved.aiLabels, QStringLiteral("web site"));
    EXPECT_EQ(saved.ocrText, QStringLiteral("Sign in"));
    EXPECT_EQ(saved.aiProcessedAt, clock.now());
    EXPECT_TRUE(consoleLines().contains(QStringLiteral("💾 Saved AI data for: a")));
    blockingWait(recording.labelResultHandler(Uuid::create(), QString(), QString())); // gone: nothing
}

} // namespace
} // namespace tarvel::test
