/*
 * Maps five library notifications to the virtual hooks of the same purpose; each handler captures
 * this and makes a virtual call, so the override in the derived view is what runs.
 */
#include "browser/libraryviewcontroller.h"

#include "library/librarynotification.h"

namespace tarvel {

void LibraryViewController::observeLibraryNotifications() {
    observe(LibraryNotification::libraryDidOpen, [this] { handleLibraryDidOpen(); });
    observe(LibraryNotification::libraryDidClose, [this] { handleLibraryDidClose(); });
    observe(LibraryNotification::libraryAssetsDidChange, [this] { handleAssetsDidChange(); });
    observe(LibraryNotification::libraryFoldersDidChange, [this] { handleFoldersDidChange(); });
    observe(LibraryNotification::libraryTagsDidChange, [this] { handleTagsDidChange(); });
}

} // namespace tarvel
