/*
 * Opens, raises and closes a single overlay that holds the settings screen. m_overlay is the whole
 * state: while it is set, show() only raises the card, and tearDown() clears it. Both ways of
 * closing end in tearDown(), at once or after the fade, so closed() is emitted from one place. The
 * screen talks back only through the callbacks makeRequest() builds, each of which checks that the
 * panel still exists.
 */
#include "shell/settingspanel.h"

#include "shell/modalbackdrop.h"
#include "shell/modalcard.h"
#include "shell/modaloverlay.h"
#include "shell/modalstack.h"
#include "platform/notificationcenter.h"
#include "settings/settingsnotification.h"

#include <QWidget>

namespace tarvel {

SettingsPanel::SettingsPanel(Dependencies dependencies, QObject *parent)
    : QObject(parent)
    , m_dependencies(std::move(dependencies)) {
    const auto openOn = [this](SettingsTab tab) {
        return [this, tab](const Notification &) { show(tab); };
    };
    // The ids are kept because the destructor removes these observers; their handlers capture this
    // object and must not run after it is gone.
    NotificationCenter &center = m_dependencies.notifications;
    m_observers = {center.observe(SettingsNotification::openWebCaptureSettings, this, openOn(SettingsTab::webCapture)),
                   center.observe(SettingsNotification::openAISettings, this, openOn(SettingsTab::ai))};
}

SettingsPanel::~SettingsPanel() {
    for (ObserverId id : std::as_const(m_observers))
        m_dependencies.notifications.removeObserver(id);
    tearDown();
}

void SettingsPanel::setScreen(ScreenFactory factory) {
    // Only a change between having a screen and having none is announced. Replacing one factory
    // with another emits nothing.
    const bool had = hasScreen();
    m_screenFactory = std::move(factory);
    if (hasScreen() != had)
        emit availabilityChanged(hasScreen());
}

bool SettingsPanel::isOpen() const { return !m_overlay.isNull(); }

ModalOverlay *SettingsPanel::overlay() const { return m_overlay.data(); }

QWidget *SettingsPanel::screen() const { return m_overlay && m_overlay->card() ? m_overlay->card()->content() : nullptr; }

void SettingsPanel::show(SettingsTab tab) {
    if (m_overlay) {
        // An open panel, or one fading out, keeps its tab and only comes to the front.
        if (ModalCard *card = m_overlay->card()) {
            card->raise();
            card->activateWindow();
        }
        return;
    }
    if (!m_screenFactory)
        return;
    QWidget *content = m_screenFactory(makeRequest(tab == SettingsTab::sounds ? SettingsTab::general : tab));
    // A factory that returns null leaves the panel closed: no overlay is made and opened() is not
    // emitted.
    if (!content)
        return;
    ModalStack &modals = m_dependencies.modals;
    // Over the whole window, whatever modals are shown: the settings are no modal of the stack.
    m_overlay = new ModalOverlay(modals.layer(), nullptr, identifier, content, size, /*movable*/ true,
                                 modals.isDarkAppearance());
    // Registered before the fade starts; tearDown() takes the registration back.
    modals.setBaseOverlay(m_overlay);
    m_overlay->fadeIn();
    emit opened();
}

void SettingsPanel::close(bool animated) {
    // A fade under way is left to finish, even when this call asks for no animation. Only
    // tearDown() cuts it short.
    if (!m_overlay || m_overlay->isClosing())
        return;
    if (!animated) {
        tearDown();
        return;
    }
    QPointer<SettingsPanel> self(this);
    m_overlay->fadeOut([self] {
        if (self)
            self->tearDown();
    });
}

void SettingsPanel::tearDown() {
    if (!m_overlay)
        return;
    // The member is cleared before anything else happens, so a nested call returns at once and
    // isOpen() is already false when closed() is emitted.
    ModalOverlay *overlay = m_overlay;
    m_overlay = nullptr;
    // The stack's base overlay is reset only if it is still this one, so an overlay set by someone
    // else stays.
    if (m_dependencies.modals.baseOverlay() == overlay)
        m_dependencies.modals.setBaseOverlay(nullptr);
    // Deletion waits for the event loop, so card and backdrop are hidden now to vanish at once.
    if (overlay->card())
        overlay->card()->hide();
    if (overlay->backdrop())
        overlay->backdrop()->hide();
    // Deleted later: teardown may run inside the screen's own close button or the overlay's fade.
    overlay->deleteLater();
    emit closed();
}

SettingsScreenRequest SettingsPanel::makeRequest(SettingsTab tab) {
    QPointer<SettingsPanel> self(this);
    SettingsScreenRequest request;
    request.tab = tab;
    // Without this function the request keeps default-constructed settings.
    if (m_dependencies.librarySettings)
        request.librarySettings = m_dependencies.librarySettings();
    request.close = [self] {
        if (self)
            self->close(true);
    };
    request.requestCreateLibrary = [self] {
        if (self && self->m_dependencies.createLibrary)
            self->m_dependencies.createLibrary();
    };
    // Without an edit handler the request stays empty: the screen then edits a library on its own.
    if (m_dependencies.editLibrary) {
        // Tested once here and not inside the callback, unlike the two others, because the
        // dependencies are not changed after construction.
        request.requestEditLibrary = [self](const Library &library) {
            if (self)
                self->m_dependencies.editLibrary(library);
        };
    }
    request.requestDeleteLibrary = [self](const Library &library, int fileCount) {
        if (self && self->m_dependencies.deleteLibrary)
            self->m_dependencies.deleteLibrary(library, fileCount);
    };
    return request;
}

} // namespace tarvel
