// The text embeddings of analysed assets: one asset's embedding, the backfill of those missing, and
// queueing assets for a fresh analysis.
#include "library/librarymanager.h"

#include "library/assetembedding.h"
#include "library/embeddingsearchcontrol.h"
#include "platform/console.h"
#include "storage/databasemanager.h"

#include <QPointer>

namespace tarvel {

namespace {

// The backfill prints its progress every this many assets.
constexpr qint64 backfillProgressStep = 50;

} // namespace

QCoro::Task<void> LibraryManager::generateEmbedding(Asset asset) {
    QPointer<LibraryManager> self(this);
    const QString text = AssetEmbedding::text(asset);
    if (text.isEmpty())
        co_return;
    const Result<QList<float>> vector = co_await m_services.embeddingSearch->embedText(text);
    if (!self)
        co_return;
    const auto reportFailure = [&asset](const QString &error) {
        Console::print(QStringLiteral("⚠️ Embedding failed for ") + asset.name + QStringLiteral(": ") + error);
    };
    if (!vector) {
        reportFailure(vector.error());
        co_return;
    }
    const QByteArray bytes = AssetEmbedding::bytes(*vector);
    if (m_hasDatabase) {
        const VoidResult saved = co_await m_database.updateEmbedding(asset.id, bytes);
        if (!self)
            co_return;
        if (!saved) {
            reportFailure(saved.error());
            co_return;
        }
    }
    // The list first, then the cache: a load of the stored embeddings that gathered the list before this
    // edit gathers the edited chunk again before it fills the cache, and one that has filled it already
    // was handed it before this vector, which the service then takes after it.
    editAssetInPlace(asset.id, [&bytes](Asset &stored) { stored.embedding = bytes; });
    co_await m_services.embeddingSearch->cacheEmbedding(asset.id, bytes);
    if (!self)
        co_return;
    Console::print(QStringLiteral("📊 Embedded: ") + asset.name);
}

QCoro::Task<void> LibraryManager::generateMissingEmbeddings(EmbeddingProgress progress) {
    QPointer<LibraryManager> self(this);
    // Two backfills would embed the same assets twice and fight over the progress fields.
    if (isEmbeddingInProgress.get())
        co_return;
    QList<Asset> candidates;
    for (const AssetList all = assets.get(); const Asset &asset : all) {
        if (!asset.isInTrash && !asset.aiCaption.value_or(QString()).isEmpty() && !asset.embedding)
            candidates.append(asset);
    }
    if (candidates.isEmpty()) {
        Console::print(QStringLiteral("📊 All tagged assets already have embeddings"));
        co_return;
    }
    const qint64 total = candidates.size();
    isEmbeddingInProgress.set(true);
    embeddingCompleted.set(0);
    embeddingTotal.set(total);
    Console::print(QStringLiteral("📊 Embedding %1 remaining assets...").arg(total));
    if (progress)
        progress(0, total);
    for (qint64 index = 0; index < total; ++index) {
        co_await generateEmbedding(candidates[index]);
        if (!self)
            co_return;
        const qint64 done = index + 1;
        embeddingCompleted.set(done);
        if (progress)
            progress(done, total);
        if (done % backfillProgressStep == 0)
            Console::print(QStringLiteral("📊 Embedded %1/%2").arg(done).arg(total));
    }
    isEmbeddingInProgress.set(false);
    Console::print(QStringLiteral("✅ Embedding complete: %1 assets").arg(total));
}

QCoro::Task<bool> LibraryManager::regenerateAITags(QSet<Uuid> assetIDs) {
    Console::print(QStringLiteral("🏷️ Regenerating AI tags for %1 asset(s)...").arg(assetIDs.size()));
    if (!m_services.visionInference->resolveSelectedModelId()) {
        Console::print(QStringLiteral("⚠️ No vision model downloaded. Please download a model in Settings → AI."));
        co_return false;
    }
    enqueueVisionProcessing(assetIDs.values());
    co_return true;
}

} // namespace tarvel
