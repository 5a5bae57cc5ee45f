#pragma once

#include <QIcon>
#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

namespace tarvel {

class Clock;
class RemoteConfigService;

// The maker's contact details that the About window and the About tab show, fixed in the program.
struct MakerContact {
    static const QUrl xProfile;
    static const QUrl gitHubProfile;
    static const QString xHandle;     // "@…"
    static const QString gitHubUser;
    static const QString email;
    static const QString creditLine;
};

// What the About window and the About tab read and ask of the world: the build, the remote configuration
// (the update offer), the application's icon, the browser and the clipboard, and the clock that ends the
// "copied" mark. Tests pass recorders for the browser and the clipboard.
struct AboutServices {
    RemoteConfigService &remoteConfig;
    Clock &clock;
    QString version;
    QString build;
    QIcon applicationIcon; // none: the header leaves the icon out
    std::function<void(const QUrl &)> openURL;
    std::function<void(const QString &)> copyText;

    // The application's: AppInfo, the shared remote configuration, the system clock, the desktop's browser
    // and the system clipboard.
    static AboutServices application();

    // "Version 1.4.0 (812)"
    QString versionLine() const;
    // The newer version the remote configuration offers, when it offers one.
    std::optional<QString> availableUpdate() const;
    // Opens the remote configuration's update page, only when it is an https address.
    void openUpdatePage() const;
};

// The "copied" mark of the e-mail controls: on after a copy, off again 2 s after that copy. Each copy
// schedules its own reset and an earlier reset is not withdrawn, so a second copy 1.5 s after the first
// is marked for 0.5 s only. A reset that falls due after its view is gone does nothing.
class CopiedMark final : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds duration{2000};

    explicit CopiedMark(const AboutServices &services, QObject *parent = nullptr);

    bool isOn() const { return m_on; }
    // Puts the maker's e-mail address on the clipboard and turns the mark on.
    void copyEmail();

signals:
    void changed(bool on);

private:
    void set(bool on);

    const AboutServices &m_services;
    bool m_on = false;
};

} // namespace tarvel
