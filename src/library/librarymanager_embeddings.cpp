// The text embeddings of analysed assets: one asset's embedding, the backfill of those missing, and
// queueing assets for a fresh analysis.
#include "library/librarymanager.h"

#include "library/assetembedding.h"
#include "library/embeddingsearchcontrol.h"
#include "platform/console.h"
#include "platform/countedtext.h"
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
    // The asset's former vector stood for its text before this analysis: kept, it would keep answering
    // searches as if current while the settings counted the asset as embedded.
    const auto reportFailure = [this, &asset](const QString &error) {
        const QString failure =
            QStringLiteral("Embedding failed for ") + asset.name + QStringLiteral(": ") + error;
        Console::print(QStringLiteral("⚠️ ") + failure);
        lastEmbeddingFailure.set(failure);
    };
    const QList<Uuid> forgotten{asset.id};
    if (!vector) {
        reportFailure(vector.error());
        co_await forgetEmbeddings(forgotten);
        co_return;
    }
    const QByteArray bytes = AssetEmbedding::bytes(*vector);
    if (m_hasDatabase) {
        const VoidResult saved = co_await m_database.updateEmbedding(asset.id, bytes);
        if (!self)
            co_return;
        if (!saved) {
            reportFailure(saved.error());
            co_await forgetEmbeddings(forgotten);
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

QCoro::Task<void> LibraryManager::forgetEmbeddings(QList<Uuid> assetIDs) {
    QPointer<LibraryManager> self(this);
    QList<Uuid> holders;
    QList<qsizetype> positions;
    for (const AssetList list = assets.get(); const Uuid &assetID : assetIDs) {
        const std::optional<qsizetype> position = positionOfAsset(assetID);
        if (position && list[*position].embedding) {
            holders.append(assetID);
            positions.append(*position);
        }
    }
    if (holders.isEmpty())
        co_return;
    editAssetsInPlace(positions, [&positions](AssetList &edited) {
        for (const qsizetype position : positions)
            edited[position].embedding.reset();
    });
    for (const Uuid &assetID : holders) {
        co_await m_services.embeddingSearch->forgetEmbedding(assetID);
        if (!self)
            co_return;
    }
    if (!m_hasDatabase)
        co_return;
    const VoidResult cleared = co_await m_database.clearEmbeddings(holders);
    if (self && !cleared)
        Console::print(QStringLiteral("⚠️ Failed to remove stale embeddings: ") + cleared.error());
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
    Console::print(QStringLiteral("🏷️ Regenerating AI tags for ") +
                   countedText(assetIDs.size(), QStringLiteral("asset"), QStringLiteral("assets")) +
                   QStringLiteral("..."));
    if (!m_services.visionInference->resolveSelectedModelId()) {
        Console::print(QStringLiteral("⚠️ No vision model downloaded. Please download a model in Settings → AI."));
        co_return false;
    }
    enqueueVisionProcessing(assetIDs.values());
    co_return true;
}

} // namespace tarvel
