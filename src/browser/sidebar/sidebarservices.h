#pragma once

#include "browser/sidebar/sidebarnotificationcards.h"

#include <functional>

class QUndoStack;

namespace tarvel {

class AppSettings;
class AssetGridPrompts;
class Clock;
class LibraryManager;
class SoundPlayer;

// Everything the sidebar works with, handed in by its owner; all of it outlives the sidebar. The undo
// stack is the window's (none: trash drops are made without undo entries).
struct SidebarServices {
    LibraryManager &library;
    AppSettings &settings;
    Clock &clock;
    SoundPlayer &sounds;
    // Where files dropped on the sidebar that could not be imported are told: the grid's card.
    AssetGridPrompts &prompts;
    QUndoStack *undoStack = nullptr;
    // The short error sound of a drop that changes nothing; it plays whatever the sound settings say.
    // None: the desktop's beep.
    std::function<void()> errorSound;
    // What the notification cards ask about updates and models.
    SidebarCardSources cards;
};

} // namespace tarvel
