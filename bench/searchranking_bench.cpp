// Ranking a text search over a large analysed library: the keyword, attribute and similarity merge of every
// asset for a three-word query, off the main thread as the search runs it. Target: under 100 ms for
// 100,000 assets.
#include "library/searchranking.h"
#include "library/searchvocabulary.h"

#include <benchmark/benchmark.h>

#include <random>

using namespace tarvel;

namespace {

constexpr int kAssetCount = 100'000;

// An analysed library as the vision model leaves it: names, captions, screen types, components, scored
// tags, labels and some recognised text, drawn from a fixed seed.
const QList<Asset> &library() {
    static const QList<Asset> assets = [] {
        const QStringList screens = {"Dashboard", "Login", "Checkout", "Settings", "Profile", "Onboarding",
                                     "Pricing", "Chat", "Music Player", "Landing Page"};
        const QStringList platforms = {"iOS", "Android", "Web", "Desktop"};
        const QStringList schemes = {"Dark", "Light"};
        const QStringList components = {"Button", "Card", "Tab Bar", "Text Field", "Avatar", "Chart", "Modal",
                                        "Toggle", "List", "Search Bar"};
        std::mt19937 random(20250601);
        const auto pick = [&random](const QStringList &list) {
            return list.at(std::uniform_int_distribution<qsizetype>(0, list.size() - 1)(random));
        };
        QList<Asset> built;
        built.reserve(kAssetCount);
        for (int index = 0; index < kAssetCount; ++index) {
            Asset asset;
            asset.id = Uuid::create();
            const QString screen = pick(screens);
            asset.name = screen + u' ' + pick(platforms) + u' ' + QString::number(index) + QStringLiteral(".png");
            asset.aiScreenType = screen;
            asset.aiPlatform = pick(platforms);
            asset.aiColorScheme = pick(schemes);
            asset.aiSurface = QStringLiteral("App");
            asset.aiCaption = QStringLiteral("A %1 %2 screen with a %3 and a %4")
                                  .arg(asset.aiColorScheme->toLower(), screen.toLower(), pick(components).toLower(),
                                       pick(components).toLower());
            asset.aiSummary = *asset.aiCaption;
            asset.aiComponentsCore = {pick(components), pick(components), pick(components)};
            asset.aiComponentsFree = {pick(components)};
            asset.aiLabels = QStringLiteral("web site, screenshot");
            asset.ocrText = QStringLiteral("Welcome back Sign in Forgot password Continue");
            asset.highLevelTags = {ScoredTag{screen, 0.9f, TagConfidence::high}};
            for (const QString &component : asset.aiComponentsCore)
                asset.uiElementTags.append(ScoredTag{component, 0.85f, TagConfidence::high});
            built.append(asset);
        }
        return built;
    }();
    return assets;
}

void BM_RankLibraryForThreeWordQuery(benchmark::State &state) {
    const QList<Asset> &assets = library();
    const QString query = QStringLiteral("dark login button");
    SearchRanking::SemanticScores semantic;
    for (int index = 0; index < 100; ++index)
        semantic.insert(assets[index * 997].id, 0.3f + index * 0.005f);
    qsizetype found = 0;
    for (auto _ : state) {
        const QStringList terms = SearchVocabulary::expandSearchQuery(query);
        const QList<Asset> ranked = SearchRanking::rank({}, assets, terms, terms.first(), semantic, 50);
        found = ranked.size();
        benchmark::DoNotOptimize(found);
    }
    state.SetLabel(QStringLiteral("%1 assets, %2 returned").arg(assets.size()).arg(found).toStdString());
}
BENCHMARK(BM_RankLibraryForThreeWordQuery)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
