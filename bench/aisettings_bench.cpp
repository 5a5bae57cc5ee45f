// What switching the settings screen to its AI & Search tab costs, in a library of 100,000 assets.
//
// The settings screen shows General; each round selects AI & Search as its tab button does. Two figures:
// - painted: from the selection until the new page is laid out and painted once (the tab built with its
//   cards, the asset counts of its rows taken from the whole list);
// - filled: from the selection until both inference services have answered the tab's appear hook (server
//   state, running downloads) and the tab shows what they said.
// Both services run over a temporary folder in which one vision model and the embedding model count as
// downloaded, so every card, the status row and both rows are on the page. Figures are medians of rounds,
// with the worst round and the load average beside them.
#include "benchsupport.h"
#include "largelibraryfixture.h"
#include "settingsbenchpages.h"

#include "library/soundplayer.h"
#include "platform/systemclock.h"
#include "platform/userdefaults.h"
#include "screens/settings/aiandaboutpages.h"
#include "screens/settings/applicationsettingspages.h"
#include "screens/settings/embeddingmodelcontroller.h"
#include "screens/settings/settingsmodal.h"
#include "screens/settings/visionmodelcontroller.h"
#include "services/embeddingmodel.h"
#include "services/inferenceenvironment.h"
#include "services/llamacppservice.h"
#include "services/textembeddingservice.h"
#include "services/visionmodel.h"
#include "settings/appsettings.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace tarvel;

namespace {

std::map<std::string, std::vector<double>> roundsMs;

// Empty files stand for a model's files: the services count a model as downloaded when they exist.
void placeModel(const QString &modelsFolder, const QString &id, const QStringList &files) {
    QDir().mkpath(modelsFolder + QLatin1Char('/') + id);
    for (const QString &file : files)
        QFile(modelsFolder + QLatin1Char('/') + id + QLatin1Char('/') + file).open(QIODevice::WriteOnly);
}

void BM_SwitchToAISettings(benchmark::State &state) {
    NotificationCenter notifications;
    bench::LargeLibraryFixture library(notifications);
    if (!library.make()) {
        state.SkipWithError("the library could not be built");
        return;
    }
    QTemporaryDir folder;
    UserDefaults defaults(folder.filePath(QStringLiteral("defaults.ini")));
    AppSettings appSettings(defaults, notifications);
    InferenceEnvironment environment;
    environment.clock = &SystemClock::instance();
    environment.defaults = &defaults;
    environment.applicationSupport = folder.filePath(QStringLiteral("Tarvel"));
    environment.serverBinary = folder.filePath(QStringLiteral("no-llama-server"));
    const VisionModel vision = VisionModel::availableModels().first();
    placeModel(environment.visionModelsDirectory(), vision.id, vision.files());
    const EmbeddingModel embedding = EmbeddingModel::availableModels().first();
    placeModel(environment.embeddingModelsDirectory(), embedding.id, {embedding.modelFile});
    LlamaCppService visionService(environment);
    TextEmbeddingService embeddingService(environment);

    Observable<QString> extensionLink;
    SettingsPages pages = bench::settingsBenchPages(*library.manager, library.store(), notifications, extensionLink);
    addAISettingsPage(pages, {visionService, embeddingService, *library.manager, notifications, SoundPlayer::silent(),
                              appSettings, {}, {}});
    SettingsModal modal(SettingsScreenRequest{}, {appSettings, *library.manager, notifications,
                                                  SystemClock::instance(), std::move(pages)});
    modal.resize(780, 560);
    modal.show();
    modal.selectTab(SettingsTab::general);
    QApplication::processEvents();

    for (auto _ : state) {
        QElapsedTimer sinceSwitch;
        sinceSwitch.start();
        modal.selectTab(SettingsTab::ai);
        auto *tab = qobject_cast<AISettingsTab *>(modal.page());
        int answered = 0;
        QObject::connect(&tab->visionModels(), &VisionModelController::serviceStateLoaded, [&] { ++answered; });
        QObject::connect(&tab->embeddingModels(), &EmbeddingModelController::serviceStateLoaded, [&] { ++answered; });
        QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        modal.repaint();
        const double paintedMs = double(sinceSwitch.nsecsElapsed()) / 1e6;
        QElapsedTimer waited;
        waited.start();
        while (answered < 2 && waited.elapsed() < 10000)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        modal.repaint();
        const double filledMs = double(sinceSwitch.nsecsElapsed()) / 1e6;
        if (answered < 2) {
            state.SkipWithError("the services did not answer");
            break;
        }
        state.SetIterationTime(paintedMs / 1000);
        roundsMs["painted"].push_back(paintedMs);
        roundsMs["filled"].push_back(filledMs);
        modal.selectTab(SettingsTab::general);
        QApplication::processEvents();
    }
}

} // namespace

BENCHMARK(BM_SwitchToAISettings)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    const double loadBefore = bench::loadAverage();
    benchmark::RunSpecifiedBenchmarks();
    std::printf("\nSwitching the settings screen to AI & Search, %d assets:\n", bench::largeLibraryAssetCount);
    for (const auto &[figure, rounds] : roundsMs)
        std::printf("  %-8s median %8.3f ms, worst %8.3f ms  (%zu rounds)\n", figure.c_str(), bench::median(rounds),
                    *std::max_element(rounds.cbegin(), rounds.cend()), rounds.size());
    std::printf("Load average before: %.2f, after: %.2f\n", loadBefore, bench::loadAverage());
    std::printf("Target: the tab painted within 50 ms of the switch, its state filled in when the services answer.\n");
    return 0;
}
