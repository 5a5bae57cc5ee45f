#include "screens/settings/aisettingsfixture.h"

#include "services/embeddingmodel.h"
#include "services/visionmodel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

namespace tarvel::test {

namespace {

QString hubPath(const QString &repository, const QString &file) {
    return QLatin1Char('/') + repository + QStringLiteral("/resolve/main/") + file;
}

} // namespace

AISettingsTest::AISettingsTest() {
    makeRegistry();
    makeManager();
    InferenceEnvironment environment = world.environment();
    environment.modelHub = hub.base();
    vision = std::make_unique<LlamaCppService>(environment);
    embedding = std::make_unique<TextEmbeddingService>(environment);
}

AISettingsTest::~AISettingsTest() {
    world.drive(vision->stopServer());
    world.drive(embedding->stopServer());
}

bool AISettingsTest::settleUntil(const std::function<bool()> &condition) {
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

void AISettingsTest::serveVisionModel(const QString &id, bool stall) {
    const VisionModel model = *VisionModel::find(id);
    const QStringList files = model.files();
    for (const QString &file : files)
        hub.serve(hubPath(model.huggingFaceRepo, file), QByteArray(stall ? 200000 : 4096, 'm'),
                  stall && file == files.last());
}

void AISettingsTest::serveEmbeddingModel(bool stall) {
    const EmbeddingModel model = EmbeddingModel::availableModels().first();
    // A stalled transfer sends half of a body large enough to be reported before the rest.
    hub.serve(hubPath(model.huggingFaceRepo, model.modelFile), QByteArray(stall ? 200000 : 4096, 'e'), stall);
}

} // namespace tarvel::test
