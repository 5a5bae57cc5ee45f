// What opening the settings panel on its General tab costs, in a library of 100,000 assets.
//
// Each round opens the panel over the main window as the Settings command does (the screen built with its
// tab bar and the General page) and stops the clock once its fade-in has ended and the card has been painted
// at full opacity; the panel is then removed. The prescribed fade is printed and subtracted. A reference round paints the same window without opening anything. Figures are medians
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
// The fade-in the panel prescribes, which every opening waits through.
constexpr double fadeMs = double(ModalOverlay::fadeInDuration.count());

// Notes the first paint of the card after its fade has ended (the fade renders the card through an
// opacity effect, which it drops at full opacity).
struct FullOpacityPaint final : QObject {
    bool seen = false;
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Paint && !static_cast<QWidget *>(watched)->graphicsEffect())
            seen = true;
        return false;
    }
};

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
        roundsMs["window alone (reference)"].push_back(double(reference.nsecsElapsed()) / 1e6);

        // The card is painted at full opacity once the fade has dropped its opacity effect.
        FullOpacityPaint painted;
        QElapsedTimer sinceOpen;
        sinceOpen.start();
        panel.show(SettingsTab::general);
        ModalCard *card = panel.overlay()->card();
        card->installEventFilter(&painted);
        while (!painted.seen && sinceOpen.elapsed() < 10'000)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const double paintedMs = double(sinceOpen.nsecsElapsed()) / 1e6;
        card->removeEventFilter(&painted);
        if (!painted.seen) {
            state.SkipWithError("no full-opacity frame within 10 s");
            return;
        }
        state.SetIterationTime(paintedMs / 1000);
        roundsMs["full-opacity frame painted"].push_back(paintedMs);
        roundsMs["beyond the fade"].push_back(paintedMs - fadeMs);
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
    std::printf("\nOpening the settings panel on General until its first full-opacity frame, %d assets\n"
                "(the fade-in of %.0f ms is prescribed; the machine's load inflates these figures):\n",
                bench::largeLibraryAssetCount, fadeMs);
    for (const auto &[figure, rounds] : roundsMs) {
        const bench::RoundTimes times = bench::summaryOf(rounds);
        std::printf("  %-28s median %8.3f ms, worst %8.3f ms  (%zu rounds)\n", figure.c_str(), times.median,
                    times.worst, rounds.size());
    }
    std::printf("Load average before: %.2f, after: %.2f\n", loadBefore, bench::loadAverage());
    bench::printVerdict("full-opacity frame beyond the fade", bench::summaryOf(roundsMs["beyond the fade"]), 100);
    return 0;
}
