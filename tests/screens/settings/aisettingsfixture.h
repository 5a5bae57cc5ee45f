#pragma once

#include "library/openlibraryfixture.h"
#include "library/soundplayer.h"
#include "services/inferencetestenvironment.h"
#include "services/llamacppservice.h"
#include "services/loopbackfileserver.h"
#include "services/textembeddingservice.h"

#include <QList>

#include <functional>
#include <memory>

namespace tarvel::test {

// A sound player that notes what it was asked to play.
class RecordingSounds final : public SoundPlayer {
public:
    void play(SoundEvent event) override { played.append(event); }
    QList<SoundEvent> played;
};

// The world of the AI & Search tab's tests: a real library manager (no library open until a test opens
// one), both inference services over the fake llama-server, a loopback model hub that serves the model
// files, and a notification center and sound player that note what the tab posts and plays.
class AISettingsTest : public OpenLibraryTest {
protected:
    AISettingsTest();
    ~AISettingsTest() override;

    // Runs the event loop, moving the inference clock on, until `condition` holds; false after 20 s.
    bool settleUntil(const std::function<bool()> &condition);
    // Serves every file of the vision model `id` from the hub; `stall` keeps the last one half sent.
    void serveVisionModel(const QString &id, bool stall = false);
    void serveEmbeddingModel(bool stall = false);
    bool visionServerRuns() { return world.drive(vision->isServerRunning()); }

    InferenceTestEnvironment world;
    LoopbackFileServer hub;
    RecordingSounds sounds;
    std::unique_ptr<LlamaCppService> vision;
    std::unique_ptr<TextEmbeddingService> embedding;
};

} // namespace tarvel::test
