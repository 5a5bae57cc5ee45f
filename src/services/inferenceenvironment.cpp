/*
 * Supplies the application's settings for the inference services and derives the server binary and
 * model folders from them. An explicit serverBinary takes the place of the lookup in both locating
 * the server and describing where it was sought.
 */
#include "services/inferenceenvironment.h"

#include "platform/apppaths.h"
#include "platform/systemclock.h"
#include "platform/userdefaults.h"
#include "services/llamaserverlocator.h"

namespace tarvel {

QUrl InferenceEnvironment::defaultModelHub() {
    return QUrl(QStringLiteral("https://huggingface.co/"));
}

InferenceEnvironment InferenceEnvironment::application() {
    // serverBinary stays unset, which selects the lookup, and the ports keep their defaults of
    // 8081 and 8082. The clock and defaults are borrowed pointers that this struct never deletes.
    InferenceEnvironment environment;
    environment.clock = &SystemClock::instance();
    environment.defaults = &UserDefaults::standard();
    environment.applicationSupport = AppPaths::applicationSupport();
    environment.modelHub = defaultModelHub();
    return environment;
}

std::optional<QString> InferenceEnvironment::locateServer() const {
    if (!serverBinary)
        return LlamaServerLocator::locate();
    if (LlamaServerLocator::isExecutableFile(*serverBinary))
        return serverBinary;
    return std::nullopt;
}

QString InferenceEnvironment::serverSearchPlaces() const {
    // Must branch on the same condition as locateServer(), or the message would name places that
    // were not searched.
    if (serverBinary)
        return QStringLiteral("at ") + *serverBinary;
    return LlamaServerLocator::searchedPlaces();
}

QString InferenceEnvironment::visionModelsDirectory() const {
    return applicationSupport + QStringLiteral("/Models");
}

QString InferenceEnvironment::embeddingModelsDirectory() const {
    return applicationSupport + QStringLiteral("/EmbeddingModels");
}

} // namespace tarvel
