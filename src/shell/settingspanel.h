#pragma once

#include "shell/settingstab.h"
#include "model/library.h"
#include "model/librarysettings.h"
#include "platform/observerlist.h"

#include <QObject>
#include <QPointer>
#include <QSize>

#include <functional>

class QWidget;

namespace tarvel {

class ModalOverlay;
class ModalStack;
class NotificationCenter;

// What the settings screen is handed when the panel opens it.
struct SettingsScreenRequest {
    SettingsTab tab = SettingsTab::general; // never `sounds`
    LibrarySettings librarySettings;        // the open library's, copied at opening
    std::function<void()> close;            // closes the panel, animated
    std::function<void()> requestCreateLibrary;
    std::function<void(const Library &)> requestEditLibrary;
    std::function<void(const Library &, int fileCount)> requestDeleteLibrary;
};

// The settings screen's panel over the main window: a 780 by 560 card over a backdrop that dims the
// whole window, outside the modal stack (modals opened while it is shown open over it, and closing it
// leaves them be). At most one panel exists: asking for it while it is shown, or while it fades out,
// only brings it to the front, on the tab it shows. Its identifier, "TarvelSettingsPanel", is the
// stack's key identifier while no modal is over it, which is how the screen knows Esc is meant for it.
//
// The settings screen belongs to a later layer and is plugged in as a factory; without one the panel
// never opens (hasScreen()), and the menu's Settings command, the sidebar's settings button and cards and
// the library switcher's "Manage Libraries" stay disabled.
//   SettingsPanel panel({window.modalStack(), notifications, libraryRequests, librarySettings});
//   panel.setScreen([](const SettingsScreenRequest &request) { return new SettingsScreen(request); });
//   panel.show(SettingsTab::general);
//
// It also opens on the sidebar cards' requests ("openWebCaptureSettings", "openAISettings").
//
// A main-thread object.
class SettingsPanel final : public QObject {
    Q_OBJECT

public:
    static inline const QString identifier = QStringLiteral("TarvelSettingsPanel");
    static constexpr QSize size{780, 560};

    using ScreenFactory = std::function<QWidget *(const SettingsScreenRequest &)>;

    // What the screen's library buttons ask of the window, and the open library's settings. Without
    // `editLibrary` the screen's request to edit a library is left empty, and the screen edits on its own.
    struct Dependencies {
        ModalStack &modals;
        NotificationCenter &notifications;
        std::function<void()> createLibrary;
        std::function<void(const Library &)> editLibrary;
        std::function<void(const Library &, int fileCount)> deleteLibrary;
        std::function<LibrarySettings()> librarySettings;
    };

    explicit SettingsPanel(Dependencies dependencies, QObject *parent = nullptr);
    ~SettingsPanel() override;

    // Plugs the screen in (or out, with none); the controls that open the panel follow availabilityChanged.
    void setScreen(ScreenFactory factory);
    bool hasScreen() const { return bool(m_screenFactory); }

    // Opens the panel on `tab` (`sounds` opens General), or brings the open panel to the front.
    void show(SettingsTab tab);
    // Closes the open panel, fading out when animated; nothing when none is open.
    void close(bool animated);
    // Removes the panel and its backdrop at once.
    void tearDown();

    bool isOpen() const;
    ModalOverlay *overlay() const;
    QWidget *screen() const; // the open panel's settings screen

signals:
    void opened();
    void closed();
    // Whether the panel can open changed: its screen was plugged in or out.
    void availabilityChanged(bool available);

private:
    SettingsScreenRequest makeRequest(SettingsTab tab);

    Dependencies m_dependencies;
    ScreenFactory m_screenFactory;
    QPointer<ModalOverlay> m_overlay; // owned, but a child of the window's content, which may go first
    QList<ObserverId> m_observers;
};

} // namespace tarvel
