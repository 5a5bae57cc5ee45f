/*
 * Sets up what the AI settings tests run on: vision and embedding services whose model hub is a
 * local test server, and a settings panel with the real pages over them. A test first tells the
 * hub what to serve, then opens the page and calls settleUntil() to let events and the test clock
 * move on together.
 */
#include "screens/settings/aisettingsfixture.h"

#include "screens/settings/aiandaboutpages.h"
#include "services/embeddingmodel.h"
#include "shell/confirmationprompt.h"
#include "services/visionmodel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

namespace tarvel::test {

namespace {

// For repository "a/b" and file "c.bin" this gives "/a/b/resolve/main/c.bin".
QString hubPath(const QString &repository, const QString &file) {
    return QLatin1Char('/') + repository + QStringLiteral("/resolve/main/") + file;
}

} // namespace

InferenceWorld::InferenceWorld() {
    const InferenceEnvironment environment = serviceEnvironment();
    vision = std::make_unique<LlamaCppService>(environment);
    embedding = std::make_unique<TextEmbeddingService>(environment);
}

// The hub address is replaced before either service is constructed, so both start out with the
// test server.
InferenceEnvironment InferenceWorld::serviceEnvironment() {
    InferenceEnvironment environment = world.environment();
    environment.modelHub = hub.base();
    return environment;
}

// Both servers are stopped while the world that drives the stopping still exists.
InferenceWorld::~InferenceWorld() {
    world.drive(vision->stopServer());
    world.drive(embedding->stopServer());
}

// Each pass moves the test clock 50 ms, while the limit of 20 seconds is real time. The condition
// is checked before the limit, so one that has come true still counts after it.
bool InferenceWorld::settleUntil(const std::function<bool()> &condition) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!condition()) {
        if (elapsed.elapsed() > 20000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
        world.clock().advance(std::chrono::milliseconds(50));
    }
    return true;
}

// The id must be a known one, as the result of find() is dereferenced unchecked. When stalling,
// only the last file hangs, so the ones before it can arrive whole.
void InferenceWorld::serveVisionModel(const QString &id, bool stall) {
    const VisionModel model = *VisionModel::find(id);
    const QStringList files = model.files();
    for (const QString &file : files)
        hub.serve(hubPath(model.huggingFaceRepo, file), QByteArray(stall ? 200000 : 4096, 'm'),
                  stall && file == files.last());
}

void InferenceWorld::trickleVisionModel(const QString &id) {
    const VisionModel model = *VisionModel::find(id);
    hub.serveTrickling(hubPath(model.huggingFaceRepo, model.files().first()), QByteArray(1000000, 'm'));
}

void InferenceWorld::serveEmbeddingModel(bool stall) {
    const EmbeddingModel model = EmbeddingModel::availableModels().first();
    // A stalled transfer sends half of a body large enough to be reported before the rest.
    hub.serve(hubPath(model.huggingFaceRepo, model.modelFile), QByteArray(stall ? 200000 : 4096, 'e'), stall);
}

AISettingsTest::AISettingsTest() {
    makeRegistry();
    makeManager();
}

AISettingsScreenTest::AISettingsScreenTest() {
    panel->setScreen([this](const SettingsScreenRequest &request) {
        SettingsPages pages = applicationSettingsPages(pageServices());
        addAISettingsPage(pages, aiServices());
        addAboutPage(pages, {remoteConfig, clock, QStringLiteral("1.0"), QStringLiteral("1"), {}, [](const QUrl &) {},
                             [this](const QString &text) { copiedTexts.append(text); }});
        return new SettingsModal(request, {*appSettings, *manager, notifications, clock, std::move(pages)});
    });
}

AISettingsScreenTest::~AISettingsScreenTest() {
    // The pages go before the remote configuration and the logger they follow.
    panel->tearDown();
    // Deletions posted with deleteLater() would otherwise wait for an event loop, so they are
    // carried out now, while the fixture's members still exist.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

AISettingsServices AISettingsScreenTest::aiServices() {
    // Stays empty without a main window, so the page is given no notice to call.
    std::function<void()> notice;
    if (hasMainWindow)
        notice = [this] { ++visionModelRequiredShown; };
    return {*vision,
            *embedding,
            *manager,
            notifications,
            InferenceWorld::sounds,
            *appSettings,
            [this](ConfirmationPrompt prompt) { presentConfirmation(window->modalStack(), std::move(prompt)); },
            notice};
}

AISettingsTab &AISettingsScreenTest::openAITab() {
    openSettings(SettingsTab::ai);
    auto *tab = page<AISettingsTab>();
    // Throws because a function that returns a reference has nothing to return here, and the fatal
    // gtest assertions work only in void functions.
    if (!tab)
        throw std::runtime_error("the AI & Search page did not open");
    return *tab;
}

} // namespace tarvel::test
