// Which notification cards the sidebar shows, and what clicking and closing them does.

#include "browser/sidebar/sidebarnotificationcards.h"

#include "browser/sidebar/sidebarcardstackview.h"
#include "browser/sidebar/sidebarnotificationcardview.h"
#include "platform/notificationcenter.h"
#include "services/remoteconfigservice.h"
#include "settings/appsettings.h"

#include <QDesktopServices>
#include <QTimer>

namespace tarvel {

// Decides which notification cards appear, builds them with their click and close actions, and
// manages the stack that holds them. Setup and the refresh methods check the settings and the
// sources, make a card and pass it to addCard or installCardStack. Closing a card records that in
// the settings first and then dismisses the front card; when the stack reports itself empty it
// fades out, is deleted and stackChanged is emitted. Cards and stack are held through QPointer, so
// a deleted one reads as null, and the null model and update pointers are what allow a new card to
// be made.
SidebarNotificationCards::SidebarNotificationCards(AppSettings &settings, NotificationCenter &notifications,
                                                   SidebarCardSources sources, QWidget *host)
    : QObject(host)
    , m_settings(settings)
    , m_notifications(notifications)
    , m_sources(std::move(sources))
    , m_host(host) {}

SidebarNotificationCards::~SidebarNotificationCards() = default;

SidebarCardStackView *SidebarNotificationCards::stack() const {
    return m_stack;
}

bool SidebarNotificationCards::hasModels() const {
    // Without a way to ask, the models are taken to be there, so no card nags about them.
    return !m_sources.hasDownloadedModels || m_sources.hasDownloadedModels();
}

// Yields the latest version only if it is newer than the running one and is not the one the user
// closed. Closing the card for 2.1 hides 2.1 alone: a later 2.2 differs from the stored text and
// qualifies again.
std::optional<QString> SidebarNotificationCards::qualifyingUpdateVersion() const {
    const std::optional<QString> latest = m_sources.latestVersion ? m_sources.latestVersion() : std::nullopt;
    if (!latest || !RemoteConfigService::isNewer(*latest, m_sources.appVersion))
        return std::nullopt;
    if (m_settings.updateBannerDismissedVersion.get() == *latest)
        return std::nullopt;
    return latest;
}

void SidebarNotificationCards::setupNotificationCards() {
    QList<SidebarNotificationCardView *> cards;
    if (!m_settings.extensionBannerDismissed.get())
        cards.append(makeExtensionCard());
    if (const std::optional<QString> version = qualifyingUpdateVersion())
        cards.append(makeUpdateCard(*version));
    // With no cards no stack is made, so the host gets no stackChanged for an empty one.
    if (!cards.isEmpty())
        installCardStack(cards);
    if (!m_settings.modelDownloadBannerDismissed.get()) {
        // The models are looked for once the sidebar is up, not while it is being built.
        QPointer<SidebarNotificationCards> self(this);
        QTimer::singleShot(0, this, [self] {
            // Both conditions are tested when the timer fires, because refreshModelCard may have
            // added the card in the meantime and a second one would duplicate it.
            if (self && !self->hasModels() && !self->m_modelCard)
                self->addCard(self->makeModelCard());
        });
    }
}

void SidebarNotificationCards::refreshModelCard() {
    if (m_settings.modelDownloadBannerDismissed.get())
        return;
    // Asked once, so both branches below act on the same answer.
    const bool models = hasModels();
    if (models && m_modelCard) {
        // Storing the dismissal here means the card does not return if the models are deleted
        // later, since the check at the top then ends the method.
        m_settings.modelDownloadBannerDismissed.set(true);
        if (m_stack)
            m_stack->dismissCard(m_modelCard);
    } else if (!models && !m_modelCard) {
        addCard(makeModelCard());
    }
}

void SidebarNotificationCards::refreshUpdateCard() {
    const std::optional<QString> version = qualifyingUpdateVersion();
    if (!version)
        return;
    // One card per version: a fetch that names the version already shown leaves its card alone.
    if (m_updateCard && m_updateCardVersion == *version)
        return;
    // Dismissed by pointer rather than as the front card, because another card may lie in front of
    // it. This must come before makeUpdateCard, which overwrites m_updateCard with the new card.
    if (m_updateCard && m_stack)
        m_stack->dismissCard(m_updateCard);
    addCard(makeUpdateCard(*version));
}

void SidebarNotificationCards::setSettingsAvailable(bool available) {
    // Kept as well as applied, so that an extension or model card made later starts with the same
    // state.
    m_settingsAvailable = available;
    // The update card is left out because its click opens a web address, not the settings.
    for (SidebarNotificationCardView *card : {m_extensionCard.data(), m_modelCard.data()}) {
        if (card)
            card->setClickable(available);
    }
}

SidebarNotificationCardView *SidebarNotificationCards::makeExtensionCard() {
    auto *card = new SidebarNotificationCardView(QStringLiteral("Save from the web"),
                                                 QStringLiteral("Install browser extension"));
    card->setClickable(m_settingsAvailable);
    m_extensionCard = card;
    NotificationCenter *notifications = &m_notifications;
    card->onClick = [notifications] { notifications->post(openWebCaptureSettings); };
    AppSettings *settings = &m_settings;
    QPointer<SidebarNotificationCards> self(this);
    // The settings are captured on their own, so the dismissal is stored even when the cards
    // object is already gone; only the stack work needs self.
    card->onDismiss = [settings, self] {
        settings->extensionBannerDismissed.set(true);
        if (self)
            self->dismissFrontCard();
    };
    return card;
}

SidebarNotificationCardView *SidebarNotificationCards::makeModelCard() {
    auto *card = new SidebarNotificationCardView(QStringLiteral("Get started"), QStringLiteral("Download an AI model"));
    card->setClickable(m_settingsAvailable);
    NotificationCenter *notifications = &m_notifications;
    card->onClick = [notifications] { notifications->post(openAISettings); };
    AppSettings *settings = &m_settings;
    QPointer<SidebarNotificationCards> self(this);
    card->onDismiss = [settings, self] {
        settings->modelDownloadBannerDismissed.set(true);
        if (self)
            self->dismissFrontCard();
    };
    m_modelCard = card;
    return card;
}

SidebarNotificationCardView *SidebarNotificationCards::makeUpdateCard(const QString &version) {
    auto *card = new SidebarNotificationCardView(QStringLiteral("Update Tarvel"),
                                                 QStringLiteral("v") + version + QStringLiteral(" is available"));
    QPointer<SidebarNotificationCards> self(this);
    card->onClick = [self] {
        if (!self || !self->m_sources.updateURL)
            return;
        // Asked for at the click, so the address is the one known at that moment and not the one
        // from when the card was made.
        const std::optional<QString> address = self->m_sources.updateURL();
        const QUrl url(address.value_or(QString()), QUrl::StrictMode);
        // An address from the network is opened only over https.
        if (!url.isValid() || url.scheme() != QStringLiteral("https") || url.host().isEmpty())
            return;
        if (self->m_sources.openURL)
            self->m_sources.openURL(url);
        else
            QDesktopServices::openUrl(url);
    };
    AppSettings *settings = &m_settings;
    // The version is captured by value: the setting then records the version this card announced,
    // even if m_updateCardVersion has since moved on to a newer one.
    card->onDismiss = [settings, self, version] {
        settings->updateBannerDismissedVersion.set(version);
        if (self)
            self->dismissFrontCard();
    };
    m_updateCard = card;
    // refreshUpdateCard compares against this to tell a repeated fetch of the same version from a
    // new one.
    m_updateCardVersion = version;
    return card;
}

void SidebarNotificationCards::addCard(SidebarNotificationCardView *card) {
    // A stack fading out is on its way out with everything in it.
    if (m_stack && !m_stack->isFadingOut())
        m_stack->addCard(card);
    else
        installCardStack({card});
}

void SidebarNotificationCards::dismissFrontCard() {
    if (m_stack)
        m_stack->dismissFrontCard();
}

void SidebarNotificationCards::installCardStack(const QList<SidebarNotificationCardView *> &cards) {
    auto *stack = new SidebarCardStackView(m_host);
    QPointer<SidebarNotificationCards> self(this);
    // The callbacks are stored in or passed to the stack itself, so they hold it through a guarded
    // pointer that turns null if the host deletes it first.
    const QPointer<SidebarCardStackView> guardedStack(stack);
    stack->onStackEmpty = [self, guardedStack] {
        if (!self || !guardedStack)
            return;
        guardedStack->fadeOut([self, guardedStack] {
            if (!guardedStack)
                return;
            // Deletion is put off to the event loop because this runs from the stack's own fade
            // callback, where deleting it at once could pull the object from under running code.
            guardedStack->deleteLater();
            // A card that came while the stack faded has a stack of its own by now.
            if (self && self->m_stack == guardedStack) {
                // Cleared before the signal, so a host that calls stack() while laying itself out
                // finds none.
                self->m_stack = nullptr;
                emit self->stackChanged();
            }
        });
    };
    stack->setCards(cards);
    stack->show();
    // Replaces any stack still fading out; the old one is deleted by its own callback, which sees
    // that m_stack no longer points to it and leaves the new stack in place.
    m_stack = stack;
    emit stackChanged();
}

} // namespace tarvel
