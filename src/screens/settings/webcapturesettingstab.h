#pragma once

#include "platform/observable.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace tarvel {

class NotificationCenter;
class SettingsCard;
class TarvelBadge;
class TarvelButton;

// The Extension tab: the browser extension's install link, whether the capture bridge it posts to is
// running, and the extension's keyboard shortcuts. It only shows; the bridge's settings are read at launch.
//
// The card "Browser Extension" ends its extension row in "Install" (which opens the link in the browser)
// while the remote configuration's link is an https address, else in a "Soon" badge. While the link is not
// empty the card also shows the bridge's state, read from the bridge each time it posts its status, and the
// card "Keyboard Shortcuts" follows.
class WebCaptureSettingsTab final : public QWidget {
    Q_OBJECT

public:
    struct Dependencies {
        Observable<QString> &extensionLink; // the remote configuration's, which may change while shown
        std::function<bool()> bridgeIsRunning;
        // Why the bridge is not running when it could not start; empty when nothing is wrong.
        std::function<QString()> bridgeProblem;
        NotificationCenter &notifications; // where the bridge posts its status
        std::function<void(const QUrl &)> openUrl;
    };

    struct Shortcut {
        QString action;
        QStringList keys;
    };

    explicit WebCaptureSettingsTab(Dependencies dependencies, QWidget *parent = nullptr);

    // The address "Install" opens: the link unchanged when it is a valid https address, else none.
    static std::optional<QUrl> installAddress(const QString &link);
    static QList<Shortcut> shortcuts();

    TarvelButton *installButton() const { return m_installButton; }
    TarvelBadge *soonBadge() const { return m_soonBadge; }
    // The bridge's state line ("Bridge running" / "Bridge not running", with the reason when it could not
    // start); null while the link is empty.
    QLabel *bridgeStatus() const { return m_bridgeStatus; }
    bool bridgeDotShowsRunning() const { return m_bridgeRunning; }
    SettingsCard *shortcutsCard() const { return m_shortcutsCard; }

private:
    // Builds the cards for the current link, replacing what was shown.
    void rebuild();
    QWidget *buildExtensionCard(QWidget *parent, const QString &link);
    QWidget *buildShortcutsCard(QWidget *parent);
    // Reads the bridge's state into the status line.
    void refreshBridgeStatus();

    Dependencies m_dependencies;
    QPointer<QWidget> m_body;
    TarvelButton *m_installButton = nullptr;
    TarvelBadge *m_soonBadge = nullptr;
    QLabel *m_bridgeStatus = nullptr;
    QWidget *m_bridgeDot = nullptr;
    bool m_bridgeRunning = false;
    SettingsCard *m_shortcutsCard = nullptr;
};

} // namespace tarvel
