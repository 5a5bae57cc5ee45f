/*
 * Picks, at each call, the service a pointer names or the application's own when it is null, so
 * callers need no null check.
 */
#include "library/importservices.h"

#include "settings/appstate.h"
#include "library/assetimportworker.h"
#include "library/soundplayer.h"

namespace tarvel {

AssetImportWorker &ImportServices::importWorker() const {
    return worker ? *worker : AssetImportWorker::shared();
}

AppState &ImportServices::applicationState() const {
    return appState ? *appState : AppState::shared();
}

SoundPlayer &ImportServices::sounds() const {
    return soundPlayer ? *soundPlayer : SoundPlayer::silent();
}

} // namespace tarvel
