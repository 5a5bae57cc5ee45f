#pragma once

#include "screens/settings/aboutservices.h"

#include <QWidget>

class QLabel;

namespace tarvel {

class AboutSettingsRow;
class CopiedMark;
class TarvelButton;

// The About tab of the settings: a header card (icon, name, version and a word on how the application is
// offered), an update card while the remote configuration offers a newer version (shown and hidden as it
// changes), and a card of the maker's links: X, GitHub and the e-mail address, which a click copies.
// Built afresh each time the tab is selected.
class AboutSettingsTab final : public QWidget {
    Q_OBJECT

public:
    explicit AboutSettingsTab(AboutServices services, QWidget *parent = nullptr);

    QWidget *updateCard() const { return m_updateCard; }
    QLabel *updateVersions() const { return m_updateVersions; }
    TarvelButton *downloadButton() const { return m_download; }
    AboutSettingsRow *xRow() const { return m_xRow; }
    AboutSettingsRow *gitHubRow() const { return m_gitHubRow; }
    AboutSettingsRow *emailRow() const { return m_emailRow; }

private:
    QWidget *buildHeaderCard();
    QWidget *buildUpdateCard();
    QWidget *buildLinksCard();
    void refreshUpdateOffer();

    AboutServices m_services;
    CopiedMark *m_copied;
    QWidget *m_updateCard = nullptr;
    QLabel *m_updateVersions = nullptr;
    TarvelButton *m_download = nullptr;
    AboutSettingsRow *m_xRow = nullptr;
    AboutSettingsRow *m_gitHubRow = nullptr;
    AboutSettingsRow *m_emailRow = nullptr;
};

} // namespace tarvel
