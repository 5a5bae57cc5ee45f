#pragma once

#include <QString>

namespace tarvel {

// The names of the library subsystem's notifications, posted through the default NotificationCenter.
// Observers never filter by sender.
struct LibraryNotification final {
    LibraryNotification() = delete;

    // Assets were added, changed or removed; posted by LibraryManager::notifyAssetsDidChange.
    static inline const QString libraryAssetsDidChange = QStringLiteral("libraryAssetsDidChange");
    static inline const QString libraryFoldersDidChange = QStringLiteral("libraryFoldersDidChange");
    static inline const QString libraryTagsDidChange = QStringLiteral("libraryTagsDidChange");
    static inline const QString libraryDidOpen = QStringLiteral("libraryDidOpen");
    static inline const QString libraryDidClose = QStringLiteral("libraryDidClose");
    static inline const QString librarySettingsDidChange = QStringLiteral("librarySettingsDidChange");
    // The open library's record was taken over from the registry after a rename or recolour.
    static inline const QString libraryInfoDidChange = QStringLiteral("libraryInfoDidChange");
    // No object. userInfo "assetID" (Uuid) for one asset's state change; none when the queue stops,
    // pauses or resumes.
    static inline const QString assetProcessingStateChanged = QStringLiteral("assetProcessingStateChanged");
    // No object. userInfo "assetID" (Uuid): the asset's thumbnails were drawn again, or could not be (see
    // LibraryManager::undrawnThumbnails).
    static inline const QString thumbnailDrawingDidChange = QStringLiteral("thumbnailDrawingDidChange");
    // No object. userInfo "current" and "total" (integers) and "isImporting" (Boolean).
    static inline const QString importProgressChanged = QStringLiteral("importProgressChanged");
    // A sentence for the user about the library's files: what stayed of files that were to go and why, or
    // what an import refused to write. userInfo "message" (a string) and, when the sentence counts files,
    // "details" (a list of strings, a line for each).
    static inline const QString libraryFilesNotice = QStringLiteral("libraryFilesNotice");
    static inline const QString textEmbeddingsDidLoad = QStringLiteral("textEmbeddingsDidLoad");
    // No object; once at start-up, after the shell resolved the initial library.
    static inline const QString initialLibraryResolutionDidComplete =
        QStringLiteral("initialLibraryResolutionDidComplete");
};

} // namespace tarvel
