#pragma once

#include "shell/libraryboundmodals.h"
#include "shell/settingstab.h"
#include "model/librarysettings.h"
#include "platform/result.h"
#include "model/tag.h"
#include "model/thumbnailquality.h"

#include <QObject>
#include <QString>

#include <functional>

class QWidget;

namespace tarvel {

class LibraryManager;
class ModalStack;

// The main window's commands around the open library's settings and tags: switching AI tagging, the
// thumbnail quality screen, the tag manager with its delete question, and the prompt shown when a
// command needs a downloaded vision model. Tag and thumbnail screens belong to the modal screens above
// the shell and are plugged in as factories; without one its command does nothing. The tag and thumbnail
// cards are bound to the open library (LibraryBoundModals): they close when it closes.
//
// A main-thread object, owned by the main window.
class RootSplitViewActions final : public QObject {
    Q_OBJECT

public:
    struct Screens {
        // The thumbnail quality screen: saves through `save`, which says whether the settings file was
        // written, and closes through `dismiss`.
        std::function<QWidget *(const LibrarySettings &settings, std::function<VoidResult(ThumbnailQuality)> save,
                                std::function<void()> dismiss)>
            thumbnailSettings;
        // The tag manager: closes through `dismiss`, acts on keys while `modalIdentifier` is on top, asks to
        // delete a tag through `requestDelete`.
        std::function<QWidget *(std::function<void()> dismiss, const QString &modalIdentifier,
                                std::function<void(const Tag &)> requestDelete)>
            manageTags;
        // Opens the settings panel on that tab, or brings it to the front.
        std::function<void(SettingsTab tab)> showSettingsPanel;
    };

    struct Dependencies {
        LibraryManager &manager;
        ModalStack &modals;
        Screens screens;
    };

    explicit RootSplitViewActions(Dependencies dependencies, QObject *parent = nullptr);

    // Turns the open library's AI tagging off when on and on when off (nothing without a library).
    void toggleAITagging();
    // The thumbnail quality screen as "TarvelThumbnailSettingsModal"; a saved quality goes into the open
    // library's settings.
    void showThumbnailSettings();
    // The tag manager as "TarvelManageTagsModal".
    void showManageTags();
    // "TarvelManageTagsDelete" over the tag manager; Delete removes the tag from every asset and deletes
    // it once the question has closed, and the manager stays open.
    void confirmDeleteTag(const Tag &tag);
    // "TarvelVisionModelRequired"; "Open Settings" opens the settings on "AI & Search" once it has closed.
    void showVisionModelRequired();

private:
    Dependencies m_dependencies;
    LibraryBoundModals m_modals; // the cards about the open library
};

} // namespace tarvel
