// What opening the settings panel on its General tab costs, in a library of 100,000 assets.
//
// Each round opens the panel over the main window as the Settings command does (the screen built with its
// tab bar and the General page) and stops the clock once the panel is laid out and painted once; the panel
// is then removed. A reference round paints the same window without opening anything. Figures are medians
// of rounds, with the worst round and the load average beside them.
#include "benchsupport.h"
#include "largelibraryfixture.h"
#include "settingsbenchpages.h"

#include "platform/systemclock.h"
#include "platform/userdefaults.h"
#include "screens/settings/settingsmodal.h"
#include "settings/appsettings.h"
#include "shell/mainwindow.h"
#include "shell/modalcard.h"
#include "shell/modaloverlay.h"
#include "shell/settingspanel.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

using namespace tarvel;

namespace {

std::map<std::string, std::vector<double>> roundsMs;

void BM_OpenSettingsOnGeneral(benchmark::State &state) {
    NotificationCenter notifications;
    bench::LargeLibraryFixture library(notifications);
    if (!library.make()) {
        state.SkipWithError("the library could not be built");
        return;
    }
    QTemporaryDir folder;
    UserDefaults defaults(folder.filePath(QStringLiteral("defaults.ini")));
    AppSettings appSettings(defaults, notifications);
    Observable<QString> extensionLink{QStringLiteral("https://chromewebstore.google.com/")};
    MainWindow window({SystemClock::instance(), notifications, [] { return LibraryReadiness{}; }});
    window.resize(MainWindow::initialSize);
    window.show();
    LibraryManager &manager = *library.manager;
    SettingsPanel panel({window.modalStack(), notifications, {}, {}, {}, [&manager] { return manager.librarySettings.get(); }});
    panel.setScreen([&](const SettingsScreenRequest &request) {
        return new SettingsModal(request, {appSettings, manager, notifications, SystemClock::instance(),
                                           bench::settingsBenchPages(manager, library.store(), notifications,
                                                                     extensionLink)});
    });
    QApplication::processEvents();

    for (auto _ : state) {
        QElapsedTimer reference;
        reference.start();
        window.repaint();
        roundsMs["window alone"].push_back(double(reference.nsecsElapsed()) / 1e6);

        QElapsedTimer sinceOpen;
        sinceOpen.start();
        panel.show(SettingsTab::general);
        QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        panel.overlay()->card()->repaint();
        const double paintedMs = double(sinceOpen.nsecsElapsed()) / 1e6;
        state.SetIterationTime(paintedMs / 1000);
        roundsMs["painted"].push_back(paintedMs);
        panel.tearDown();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    }
}

} // namespace

BENCHMARK(BM_OpenSettingsOnGeneral)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    const double loadBefore = bench::loadAverage();
    benchmark::RunSpecifiedBenchmarks();
    std::printf("\nOpening the settings panel on General, %d assets:\n", bench::largeLibraryAssetCount);
    for (const auto &[figure, rounds] : roundsMs)
        std::printf("  %-14s median %8.3f ms, worst %8.3f ms  (%zu rounds)\n", figure.c_str(), bench::median(rounds),
                    *std::max_element(rounds.cbegin(), rounds.cend()), rounds.size());
    std::printf("Load average before: %.2f, after: %.2f\n", loadBefore, bench::loadAverage());
    std::printf("Target: the General tab painted within 100 ms of the request.\n");
    return 0;
}
