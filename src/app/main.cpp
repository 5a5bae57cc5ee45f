// The program `tarvel`: the composition root. It creates the application, the shared services and the
// main window, wires them together and hands the start-up sequence to the AppDelegate.

#include "app/appdelegate.h"
#include "app/initiallibrary.h"
#include "app/mainwindow.h"
#include "design/appearance.h"
#include "library/librarymanager.h"
#include "library/libraryservices.h"
#include "platform/notificationcenter.h"
#include "platform/systemclock.h"
#include "services/aiprocessingservice.h"
#include "services/capturebridgeservice.h"
#include "services/captureinboxservice.h"
#include "services/inferenceshutdown.h"
#include "services/llamacppservice.h"
#include "services/llamacppvisioninference.h"
#include "services/textembeddingsearch.h"
#include "services/textembeddingservice.h"
#include "settings/appsettings.h"
#include "storage/librarystore.h"

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QStyleFactory>

using namespace tarvel;

namespace {

// A failed open is reported by the library manager itself; start-up goes on without a library.
QCoro::Task<void> openAtStartUp(LibraryManager &manager, Library library) {
    co_await manager.openLibrary(std::move(library));
}

} // namespace

int main(int argc, char **argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tarvel"));
    QApplication::setDesktopFileName(QStringLiteral("tarvel"));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));

    NotificationCenter &notifications = NotificationCenter::defaultCenter();
    LibraryManager &libraryManager = LibraryManager::shared();
    // The services the library manager drives; each subsystem adds its own before the first library opens.
    LibraryServices libraryServices = LibraryServices::application();
    libraryServices.captureInbox = &CaptureInboxService::shared();
    libraryServices.visionServer = &LlamaCppService::shared();
    libraryServices.textEmbedding = &TextEmbeddingService::shared();
    libraryServices.labelAnalysis = &AIProcessingService::shared();
    // The analysis queue's views of the two inference services.
    static LlamaCppVisionInference visionInference(LlamaCppService::shared());
    static TextEmbeddingSearch embeddingSearch(TextEmbeddingService::shared());
    libraryServices.visionInference = &visionInference;
    libraryServices.embeddingSearch = &embeddingSearch;
    libraryManager.setServices(libraryServices);

    CaptureBridgeService &captureBridge = CaptureBridgeService::shared();
    captureBridge.setHealthSources(
        [] { return Appearance::shared().isDark() ? QStringLiteral("dark") : QStringLiteral("light"); },
        [] { return appAccentColorRawValues.text(AppSettings::shared().accentColor.get()); }, [] { return false; });

    MainWindow window({SystemClock::instance(), notifications,
                       [&libraryManager] { return LibraryReadiness::of(libraryManager); }});

    AppDelegate::Steps steps;
    // Started unless it already listens with the same port and token; stopped when switched off.
    steps.reconcileCaptureBridge = [&captureBridge] {
        const AppSettings &settings = AppSettings::shared();
        if (!settings.webCaptureBridgeEnabled.get()) {
            captureBridge.stopBridge();
            return;
        }
        const qint64 port = settings.webCaptureBridgePort.get();
        const QString token = settings.webCaptureBridgeToken.get();
        if (!captureBridge.isRunning() || captureBridge.port() != port || captureBridge.token() != token)
            captureBridge.startBridge(port, token);
    };
    steps.stopCaptureBridge = [&captureBridge] { captureBridge.stopBridge(); };
    steps.showMainWindow = [&window] { window.showFillingScreen(); };
    steps.bringMainWindowToFront = [&window] { window.bringToFront(); };
    steps.chooseInitialLibrary = [] { return chooseInitialLibrary(LibraryStore::shared()); };
    steps.openLibrary = [&libraryManager](Library library) {
        return openAtStartUp(libraryManager, std::move(library));
    };
    AppDelegate delegate(notifications, std::move(steps));
    delegate.launch();

    const int exitCode = application.exec();
    QCoro::waitFor(delegate.terminate());
    stopInferenceServers(LlamaCppService::shared(), TextEmbeddingService::shared(), std::chrono::seconds(8));
    return exitCode;
}
