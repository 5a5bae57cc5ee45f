#pragma once

#include "design/tarvelviewcontroller.h"

namespace tarvel {

// The base of the views that follow the open library (the sidebar and the content area): the life-cycle
// of a TarvelViewController, plus hooks run for the library's notifications of the same names. The hooks
// do nothing until a view calls observeLibraryNotifications, usually from setupObservers.
class LibraryViewController : public TarvelViewController {
    Q_OBJECT
public:
    using TarvelViewController::TarvelViewController;

    // Runs the five hooks below for the library's notifications of the same names.
    void observeLibraryNotifications();
    virtual void handleLibraryDidOpen() {}
    virtual void handleLibraryDidClose() {}
    virtual void handleAssetsDidChange() {}
    virtual void handleFoldersDidChange() {}
    virtual void handleTagsDidChange() {}
};

} // namespace tarvel
