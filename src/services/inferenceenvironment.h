#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace tarvel {

class Clock;
class UserDefaults;

// What the two inference services take from the world around them. The application uses application();
// tests point every field at their own temporary folders, a manual clock, the fake server and a loopback
// file server.
struct InferenceEnvironment {
    Clock *clock = nullptr;           // pauses, time-outs and uptimes; must outlive the service
    UserDefaults *defaults = nullptr; // the model selection keys; must outlive the service
    QString applicationSupport;       // the model folders lie below it, and the records of started servers
    // The llama-server to run. None: look it up next to our executable, then in our resources folder, then
    // on PATH (LlamaServerLocator). A path that names no executable counts as no server at all.
    std::optional<QString> serverBinary;
    QUrl modelHub; // base address of the model downloads, ending with a slash
    int visionServerPort = 8081;
    int embeddingServerPort = 8082;

    // The model hub the application downloads from.
    static QUrl defaultModelHub();
    // The system clock, the standard user defaults, AppPaths::applicationSupport(), the server lookup and
    // the default model hub.
    static InferenceEnvironment application();

    // The llama-server to run: serverBinary when it is executable, else the lookup; none when neither finds
    // one.
    std::optional<QString> locateServer() const;
    // Where locateServer() looks, after "llama-server not found ": "at <serverBinary>", or the lookup's
    // places.
    QString serverSearchPlaces() const;

    QString visionModelsDirectory() const;    // applicationSupport/Models
    QString embeddingModelsDirectory() const; // applicationSupport/EmbeddingModels
};

} // namespace tarvel
