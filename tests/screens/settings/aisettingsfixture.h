#pragma once

#include "library/openlibraryfixture.h"
#include "screens/settings/aisettingstab.h"
#include "screens/settings/settingsscreenfixture.h"
#include "library/soundplayer.h"
#include "services/inferencetestenvironment.h"
#include "services/filelogger.h"
#include "services/llamacppservice.h"
#include "services/remoteconfigservice.h"
#include "services/loopbackfileserver.h"
#include "services/textembeddingservice.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace tarvel::test {

// A sound player that notes what it was asked to play.
class RecordingSounds final : public SoundPlayer {
public:
    void play(SoundEvent event) override { played.append(event); }
    QList<SoundEvent> played;
};

// The world of the AI & Search tab's tests: both inference services over the fake llama-server, a loopback
// model hub that serves the model files, and a sound player that notes what the tab plays. A base of the
// fixtures below, listed first so that the services outlive the screens over them.
class InferenceWorld {
protected:
    InferenceWorld();
    ~InferenceWorld();

    // Runs the event loop, moving the inference clock on, until `condition` holds; false after 20 s.
    bool settleUntil(const std::function<bool()> &condition);
    // Serves every file of the vision model `id` from the hub; `stall` keeps the last one half sent.
    void serveVisionModel(const QString &id, bool stall = false);
    void serveEmbeddingModel(bool stall = false);
    // Serves the first file of the vision model `id` a byte at a time, never to its end: its download goes on
    // reporting progress until it is cancelled.
    void trickleVisionModel(const QString &id);
    bool visionServerRuns() { return world.drive(vision->isServerRunning()); }
    // The environment the services are made in: the world's, with the hub as the place models come from.
    InferenceEnvironment serviceEnvironment();

    // The smallest vision model of the catalogue, the one the tests download and run.
    static inline const QString smallVisionModel = QStringLiteral("qwen3-vl-2b-q4");

    InferenceTestEnvironment world;
    LoopbackFileServer hub;
    RecordingSounds sounds;
    std::unique_ptr<LlamaCppService> vision;
    std::unique_ptr<TextEmbeddingService> embedding;
};

// The controllers' tests: the world above and a real library manager, no library open until a test opens
// one.
class AISettingsTest : public InferenceWorld, public OpenLibraryTest {
protected:
    AISettingsTest();
};

// The tabs as the user reaches them: the settings panel over the main window, with the AI & Search page over
// the world above (delete confirmations go to the window's modal stack) and the About page over a remote
// configuration of its own and a clipboard that notes what it is given.
class AISettingsScreenTest : public InferenceWorld, public SettingsScreenTest {
protected:
    AISettingsScreenTest();
    ~AISettingsScreenTest() override;

    AISettingsTab &openAITab();
    AISettingsServices aiServices();

    FileLogger logger{root.filePath(QStringLiteral("Logs")), clock};
    RemoteConfigService remoteConfig{{*defaults, notifications, logger, QUrl(QStringLiteral("http://127.0.0.1:1/"))}};
    QStringList copiedTexts; // what the About page put on the clipboard
    int visionModelRequiredShown = 0;
    bool hasMainWindow = true; // false: the tab shows its own error line instead of the notice
};

} // namespace tarvel::test
