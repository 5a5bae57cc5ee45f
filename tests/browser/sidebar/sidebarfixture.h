#pragma once

#include "browser/grid/recordingprompts.h"
#include "browser/sidebar/sidebardelegates.h"
#include "browser/sidebar/sidebarservices.h"
#include "library/openlibraryfixture.h"
#include "library/soundplayer.h"
#include "platform/userdefaults.h"
#include "settings/appsettings.h"

#include <QStringList>
#include <QUndoStack>

#include <memory>

// What the sidebar tests share: a real library manager with an open library in a temporary folder, its
// settings in that folder, a manual clock, and recording stand-ins for the sounds and the shell.
namespace tarvel::test {

class RecordingSidebarSounds final : public SoundPlayer {
public:
    void play(SoundEvent event) override { played.append(event); }
    QList<SoundEvent> played;
};

// Records every request of the sidebar as one line, e.g. "select folder <id>", "rename <id>".
class RecordingShell final : public SidebarViewControllerDelegate {
public:
    void sidebarViewControllerDidSelectItem(const SidebarItem &item) override { selected.append(item); }
    void sidebarViewControllerDidRequestNewFolder() override { requests.append(QStringLiteral("new folder")); }
    void sidebarViewControllerDidRequestRenameFolder(const Uuid &id) override {
        requests.append(QStringLiteral("rename ") + id.toString());
    }
    void sidebarViewControllerDidRequestDeleteFolder(const Uuid &id) override {
        requests.append(QStringLiteral("delete ") + id.toString());
    }
    void sidebarViewControllerDidRequestEmptyTrash() override { requests.append(QStringLiteral("empty trash")); }
    void sidebarViewControllerDidRequestLibrarySwitcher(QWidget *) override {
        requests.append(QStringLiteral("library menu"));
    }
    void sidebarViewControllerDidRequestSettings() override { requests.append(QStringLiteral("settings")); }

    QList<SidebarItem> selected;
    QStringList requests;
};

class SidebarTest : public OpenLibraryTest {
protected:
    SidebarTest();

    void SetUp() override;
    void TearDown() override;

    SidebarServices services();
    // An asset added `daysAgo` before the clock's present, stored in the database and the manager.
    Asset addAsset(const QString &name, double daysAgo = 30);
    Uuid addFolder(const QString &name);

    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<AppSettings> settings;
    RecordingSidebarSounds sounds;
    RecordingPrompts prompts;
    QUndoStack undoStack;
    int errorSounds = 0;
    // No cards by default: the extension card is closed and models are there.
    SidebarCardSources cardSources;
};

} // namespace tarvel::test
