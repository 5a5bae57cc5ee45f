#pragma once

#include "screens/settings/aboutservices.h"

#include <QWidget>

#include <functional>

class QLabel;

namespace tarvel {

class AboutTextButton;
class CopiedMark;
class TarvelIconButton;

// The About window: the application's icon, name and version, an offer of a newer version when the remote
// configuration names one (shown and hidden as it changes), the maker's credit line, the X and GitHub
// links and a control that copies the maker's e-mail address ("Email", then "Copied!" with a check for
// 2 s). 380 pixels wide, as high as its content; it closes through its close button or Esc, which call
// `onClose`. The modal card behind it draws its "surface.overlay" fill.
//
// The shell presents it in its stack of auxiliary modals:
//   presenters.setAboutScreen([](auto dismiss, const QString &) {
//       return new AboutWindowView(AboutServices::application(), dismiss);
//   });
class AboutWindowView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int windowWidth = 380;

    AboutWindowView(AboutServices services, std::function<void()> onClose, QWidget *parent = nullptr);

    TarvelIconButton *closeButton() const { return m_close; }
    AboutTextButton *updateButton() const { return m_update; }
    AboutTextButton *xLink() const { return m_xLink; }
    AboutTextButton *gitHubLink() const { return m_gitHubLink; }
    AboutTextButton *emailButton() const { return m_email; }
    QLabel *versionLabel() const { return m_version; }

protected:
    // Keys reach this screen only while its card is the top of the stack.
    void keyPressEvent(QKeyEvent *event) override;

private:
    void refreshUpdateOffer();
    void showCopied(bool copied);

    AboutServices m_services;
    std::function<void()> m_onClose;
    CopiedMark *m_copied;
    TarvelIconButton *m_close;
    QLabel *m_version;
    AboutTextButton *m_update;
    AboutTextButton *m_xLink;
    AboutTextButton *m_gitHubLink;
    AboutTextButton *m_email;
};

} // namespace tarvel
