#pragma once

#include "library/importfailurenotice.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>

#include <functional>

class QUndoStack;

namespace tarvel {

class Clock;
class DesktopServices;
class LibraryManager;
class NotificationCenter;
class SoundPlayer;
class ThumbnailCache;
class ThumbnailLoader;
class Uuid;

// The questions the grid puts to the user in the window: a confirmation and a notice. The shell answers
// them with its modal overlays; without a shell, plain message boxes do.
class AssetGridPrompts {
public:
    virtual ~AssetGridPrompts() = default;

    // Asks to confirm a destructive action; `onConfirm` runs after the prompt has closed, only on yes.
    virtual void confirmDestructive(const QString &identifier, const QString &title, const QString &message,
                                    const QString &confirmTitle, std::function<void()> onConfirm) = 0;
    // Tells the user that the feature needs a vision model to be downloaded first.
    virtual void showVisionModelRequired() = 0;
    // Tells the user that something failed, with one button that closes the notice.
    virtual void showError(const QString &identifier, const QString &title, const QString &message) = 0;
    // Tells the user which files an import did not add, and why: the import failure notice as an error,
    // its lines as the message.
    virtual void showImportFailures(const QList<ImportFailure> &failures);

    // Message boxes over the active window.
    static AssetGridPrompts &messageBoxes();

protected:
    AssetGridPrompts() = default;
};

// Everything the grid works with, handed in by its owner. All of it outlives the grid; the undo stack
// is the window's (none: edits are made without undo entries).
struct AssetGridServices {
    LibraryManager &library;
    NotificationCenter &notifications;
    ThumbnailCache &thumbnailCache;
    ThumbnailLoader &thumbnailLoader;
    Clock &clock;
    SoundPlayer &sounds;
    DesktopServices &desktop;
    AssetGridPrompts &prompts;
    QUndoStack *undoStack = nullptr;
    // Queues the assets for a fresh AI analysis; false when no vision model is available. None: the
    // analysis is unavailable and the user is told a model is needed.
    std::function<QCoro::Task<bool>(QSet<Uuid>)> regenerateAITags;

    // The application's shared thumbnail, desktop and clock services with the library, prompts, undo stack
    // and sounds the composition root hands in.
    static AssetGridServices application(LibraryManager &library, AssetGridPrompts &prompts, QUndoStack *undoStack,
                                         SoundPlayer &sounds);
};

} // namespace tarvel
