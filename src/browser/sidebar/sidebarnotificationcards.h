#pragma once

#include "browser/sidebar/sidebarcardstackview.h"
#include "browser/sidebar/sidebarnotificationcardview.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QWidget;

namespace tarvel {

class AppSettings;
class NotificationCenter;

// Where the cards learn about updates and models. Unset functions mean "nothing known": no update card,
// no model card.
struct SidebarCardSources {
    std::function<std::optional<QString>()> latestVersion; // the remote configuration's newest version
    std::function<std::optional<QString>()> updateURL;     // read when the update card is clicked
    QString appVersion = QStringLiteral("unknown");
    std::function<bool()> hasDownloadedModels;
    // Opens an address in the browser; none: the desktop's.
    std::function<void(const QUrl &)> openURL;
};

// Which notification cards the sidebar shows and what they do: the browser extension card, the update
// card and the model card, each remembered in the settings once closed. The cards sit in a stack that
// is made with the first card and removed after the last one was closed.
class SidebarNotificationCards final : public QObject {
    Q_OBJECT

public:
    static inline const QString openWebCaptureSettings = QStringLiteral("openWebCaptureSettings");
    static inline const QString openAISettings = QStringLiteral("openAISettings");
    static inline const QString aiModelStateDidChange = QStringLiteral("aiModelStateDidChange");

    // `host` is the sidebar the stack is put in.
    SidebarNotificationCards(AppSettings &settings, NotificationCenter &notifications, SidebarCardSources sources,
                             QWidget *host);
    ~SidebarNotificationCards() override;

    // At view load: the extension card and the update card at once, the model card a moment later.
    void setupNotificationCards();
    // After a model was downloaded or deleted.
    void refreshModelCard();
    // After the remote configuration was fetched.
    void refreshUpdateCard();
    // Whether the settings can open: the extension and model cards open them, so without the settings
    // those two cards cannot be clicked (until then they only inform and can be closed).
    void setSettingsAvailable(bool available);

    SidebarCardStackView *stack() const;

signals:
    // The stack was put in or taken away: the host lays itself out again.
    void stackChanged();

private:
    SidebarNotificationCardView *makeExtensionCard();
    SidebarNotificationCardView *makeModelCard();
    SidebarNotificationCardView *makeUpdateCard(const QString &version);
    std::optional<QString> qualifyingUpdateVersion() const;
    void addCard(SidebarNotificationCardView *card);
    void installCardStack(const QList<SidebarNotificationCardView *> &cards);
    void dismissFrontCard();
    bool hasModels() const;

    AppSettings &m_settings;
    NotificationCenter &m_notifications;
    SidebarCardSources m_sources;
    QWidget *m_host;
    QPointer<SidebarCardStackView> m_stack;
    QPointer<SidebarNotificationCardView> m_extensionCard;
    QPointer<SidebarNotificationCardView> m_modelCard;
    QPointer<SidebarNotificationCardView> m_updateCard;
    QString m_updateCardVersion;
    bool m_settingsAvailable = false;
};

} // namespace tarvel
