#pragma once

namespace tarvel {

class AppState;
class AssetImportWorker;
class SoundPlayer;

// What the library manager's import and thumbnail work use besides the library services: the import
// worker, the application state that shows a regeneration's progress, and the player of the sound
// that marks its end. The pointers do not own; null stands for the application's own (the shared
// worker and state, and a player that plays nothing until the application supplies its own).
struct ImportServices {
    AssetImportWorker *worker = nullptr;
    AppState *appState = nullptr;
    SoundPlayer *soundPlayer = nullptr;

    AssetImportWorker &importWorker() const;
    AppState &applicationState() const;
    SoundPlayer &sounds() const;

    bool operator==(const ImportServices &) const = default;
};

} // namespace tarvel
