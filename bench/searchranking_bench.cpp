// Ranking a text search over a large analysed library, as a keystroke in the search field runs it: the
// query widened with the search vocabulary, then the keyword, attribute and similarity merge of every asset
// over the search index that the library manager keeps from keystroke to keystroke, and the ranked assets
// taken from the list. Target: under 50 ms for 100,000 assets, the median and the worst round.
//
// The index is made again only after a change of the library, on its own thread; its figures are printed
// beside the keystroke's: the whole library's (when a library opens) and after one edited asset (what the
// first search after an edit waits for). Each figure is a number of rounds in this process, with the
// median, the worst round and the load average printed.
#include "benchsupport.h"

#include "library/searchindex.h"
#include "library/searchranking.h"
#include "library/searchvocabulary.h"

#include <cstdio>
#include <memory>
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

constexpr int kRounds = 30;
constexpr double kKeystrokeTargetMs = 50;

// One keystroke's search for `query` over the kept index, as the library manager runs it.
qsizetype searchOnce(const QList<Asset> &assets, const SearchIndex &index, const QString &query,
                     const SearchRanking::SemanticScores &semantic) {
    const QStringList terms = SearchVocabulary::expandSearchQuery(query);
    QList<Asset> ranked;
    for (const qsizetype position : SearchRanking::rank({}, index, terms, terms.first(), semantic, 50))
        ranked.append(assets[position]);
    return ranked.size();
}

} // namespace

int main() {
    const double loadBefore = bench::loadAverage();
    const QList<Asset> &assets = library();
    SearchRanking::SemanticScores semantic; // as the embedding server answers: a hundred near matches
    for (int index = 0; index < 100; ++index)
        semantic.insert(assets[index * 997].id, 0.3f + index * 0.005f);

    std::shared_ptr<const SearchIndex> index;
    const bench::RoundTimes whole =
        bench::timeRounds(5, [&] { index = std::make_shared<const SearchIndex>(assets); });

    // One asset's caption edited, a different one each round, from the index of the list before.
    QList<Asset> edited = assets;
    int round = 0;
    const bench::RoundTimes afterEdit = bench::timeRounds(kRounds, [&] {
        Asset &asset = edited[(++round * 7919) % edited.size()];
        asset.aiCaption = QStringLiteral("Edited caption %1").arg(round);
        index = SearchIndex::updated(edited, index);
    });
    index = std::make_shared<const SearchIndex>(assets);

    std::printf("Search over %d analysed assets:\n", kAssetCount);
    qsizetype found = 0;
    for (const char *query : {"dark login button", "das", "checkout", "tab bar"}) {
        const QString text = QString::fromUtf8(query);
        const bench::RoundTimes keystroke =
            bench::timeRounds(kRounds, [&] { found = searchOnce(assets, *index, text, semantic); });
        const std::string figure = std::string("keystroke \"") + query + "\" (" + std::to_string(found) + " shown)";
        bench::printVerdict(figure.c_str(), keystroke, kKeystrokeTargetMs);
    }
    std::printf("%-44s median %8.2f ms (worst %8.2f)   once per opened library, on the index's thread\n",
                "index of the whole library", whole.median, whole.worst);
    std::printf("%-44s median %8.2f ms (worst %8.2f)   once per change, on the index's thread\n",
                "index after one edited asset", afterEdit.median, afterEdit.worst);
    std::printf("Load average before: %.1f, after: %.1f\n", loadBefore, bench::loadAverage());
    return 0;
}
