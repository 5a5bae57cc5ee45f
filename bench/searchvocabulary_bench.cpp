#include "library/searchvocabulary.h"

#include <benchmark/benchmark.h>

#include <QStringList>

#include <random>

using tarvel::SearchVocabulary;

namespace {

constexpr int kAssetCount = 100'000;

// Lower-cased asset names as a designer's library holds them: a style, a screen, a platform and a number,
// some with a file extension, drawn from a fixed seed so every run measures the same library.
const QStringList &assetNames() {
    static const QStringList names = [] {
        const QStringList styles = {"dark",     "light", "minimal", "colorful",
                                    "gradient", "flat",  "glass",   "retro"};
        const QStringList screens = {"dashboard",         "login screen",      "checkout flow",
                                     "pricing table",     "onboarding step",   "settings panel",
                                     "profile page",      "chat inbox",        "music player",
                                     "navigation drawer", "landing page hero", "e-commerce cart"};
        const QStringList platforms = {"ios", "android", "mobile", "web app", "desktop", "tablet", "watch"};
        const QStringList extensions = {"", ".png", ".jpg", " copy", " (2)"};
        std::mt19937 random(20240601);
        const auto pick = [&random](const QStringList &list) {
            return list.at(std::uniform_int_distribution<qsizetype>(0, list.size() - 1)(random));
        };
        QStringList built;
        built.reserve(kAssetCount);
        for (int index = 0; index < kAssetCount; ++index) {
            built.append(pick(styles) + u' ' + pick(screens) + u' ' + pick(platforms) + u' ' +
                         QString::number(index) + pick(extensions));
        }
        return built;
    }();
    return names;
}

const QStringList kQueries = {"dashboard",  "login screen", "dark", "mobile app",
                              "chat inbox", "email design", "zzz"};

// The content view's text filter: widen the query once, then keep each asset whose name has one of the
// terms at a word start.
void BM_FilterAssetNamesByQuery(benchmark::State &state) {
    const QStringList &names = assetNames();
    const QString query = kQueries.at(state.range(0));
    qsizetype kept = 0;
    for (auto _ : state) {
        const QStringList terms = SearchVocabulary::expandSearchQuery(query);
        kept = 0;
        for (const QString &name : names) {
            for (const QString &term : terms) {
                if (SearchVocabulary::matchesAtWordStart(term, name)) {
                    ++kept;
                    break;
                }
            }
        }
        benchmark::DoNotOptimize(kept);
    }
    state.SetLabel(QStringLiteral("\"%1\": %2 kept").arg(query).arg(kept).toStdString());
    state.SetItemsProcessed(state.iterations() * names.size());
}
BENCHMARK(BM_FilterAssetNamesByQuery)->DenseRange(0, int(kQueries.size()) - 1)->Unit(benchmark::kMillisecond);

// The worst case for widening: every asset name used as a query of several words, so that every key of the
// synonym map is tried against it.
void BM_ExpandEveryAssetName(benchmark::State &state) {
    const QStringList &names = assetNames();
    qsizetype termCount = 0;
    for (auto _ : state) {
        termCount = 0;
        for (const QString &name : names)
            termCount += SearchVocabulary::expandSearchQuery(name).size();
        benchmark::DoNotOptimize(termCount);
    }
    state.SetLabel(
        QStringLiteral("%1 terms per name").arg(double(termCount) / names.size(), 0, 'f', 1).toStdString());
    state.SetItemsProcessed(state.iterations() * names.size());
}
BENCHMARK(BM_ExpandEveryAssetName)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
