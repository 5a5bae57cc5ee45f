#pragma once

namespace tarvel {

// The moments the application marks with a short sound, each with its own switch in the settings.
enum class SoundEvent {
    importComplete,  // a capture from the browser was imported
    trashItem,       // assets went to the trash
    copySuccess,     // something was copied to the clipboard
    dragDrop,        // a drop was accepted
    processComplete, // a long job (a thumbnail regeneration, a download) finished
};

} // namespace tarvel
