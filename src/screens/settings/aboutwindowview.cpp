/*
 * Lays out the About window and wires its controls to the services it is given. Clicks go straight
 * out through m_services or m_onClose, except the e-mail link, which goes to CopiedMark; that
 * object reports back through its changed signal, and showCopied then redraws the link. The update
 * link follows the remote configuration's latest version instead, with refreshUpdateOffer asking
 * the services again at each change. The view keeps no state of its own about either.
 */
#include "screens/settings/aboutwindowview.h"

#include "design/fonts.h"
#include "design/keyboardfocusring.h"
#include "design/tarveliconbutton.h"
#include "design/tokencolors.h"
#include "design/tokenlabel.h"
#include "screens/settings/aboutheader.h"
#include "screens/settings/abouttextbutton.h"
#include "services/remoteconfigservice.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace tarvel {

// The initialisers read m_services, not the parameter, which has already been moved from. This
// works because m_services is declared ahead of the widgets in the class, so keep that order. The
// update link starts with an empty title and one colour for rest and hover, without an underline.
AboutWindowView::AboutWindowView(AboutServices services, std::function<void()> onClose, QWidget *parent)
    : QWidget(parent)
    , m_services(std::move(services))
    , m_onClose(std::move(onClose))
    , m_copied(new CopiedMark(m_services, this))
    , m_close(new TarvelIconButton(QString(), QStringLiteral("close"), TarvelIconButtonVariant::filled,
                                   TarvelIconButtonSize::small, this))
    , m_version(aboutheader::makeVersion(m_services, this))
    , m_update(new AboutTextButton(QString(),
                                   {aboutheader::smallFont(), colors::actionsPrimaryDefault(),
                                    colors::actionsPrimaryDefault(), false},
                                   this))
    , m_xLink(new AboutTextButton(QStringLiteral("X"), this))
    , m_gitHubLink(new AboutTextButton(QStringLiteral("GitHub"), this))
    , m_email(new AboutTextButton(tr("Email"), this)) {
    setFixedWidth(windowWidth);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    auto *closeRow = new QHBoxLayout;
    closeRow->setContentsMargins(16, 12, 16, 0);
    closeRow->addStretch();
    closeRow->addWidget(m_close);

    auto *header = new QVBoxLayout;
    header->setSpacing(6);
    // Without an icon the header simply begins with the name.
    if (QLabel *icon = aboutheader::makeIcon(m_services, 64, this))
        header->addWidget(icon, 0, Qt::AlignHCenter);
    header->addWidget(aboutheader::makeName(fonts::system(18, QFont::Medium), this), 0, Qt::AlignHCenter);
    header->addWidget(m_version, 0, Qt::AlignHCenter);
    header->addWidget(m_update, 0, Qt::AlignHCenter);

    auto *links = new QHBoxLayout;
    // 16 between the titles: each link keeps room for its focus ring on both sides.
    links->setSpacing(16 - 2 * KeyboardFocusRing::room);
    links->addStretch();
    links->addWidget(m_xLink);
    links->addWidget(m_gitHubLink);
    links->addWidget(m_email);
    links->addStretch();

    auto *body = new QVBoxLayout;
    body->setContentsMargins(24, 0, 24, 24);
    body->setSpacing(16);
    body->addLayout(header);
    body->addWidget(new TokenLabel(MakerContact::creditLine, aboutheader::bodyFont(), colors::contentSubtle(), this), 0,
                    Qt::AlignHCenter);
    body->addLayout(links);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addLayout(closeRow);
    root->addLayout(body);

    connect(m_close, &TarvelIconButton::clicked, this, [this] { m_onClose(); });
    connect(m_update, &AboutTextButton::clicked, this, [this] { m_services.openUpdatePage(); });
    connect(m_xLink, &AboutTextButton::clicked, this, [this] { m_services.openURL(MakerContact::xProfile); });
    connect(m_gitHubLink, &AboutTextButton::clicked, this,
            [this] { m_services.openURL(MakerContact::gitHubProfile); });
    // The copying and the timing of the mark belong to m_copied; the view only reacts to its
    // changed signal.
    connect(m_email, &AboutTextButton::clicked, m_copied, &CopiedMark::copyEmail);
    connect(m_copied, &CopiedMark::changed, this, &AboutWindowView::showCopied);
    m_services.remoteConfig.latestVersion.observe(this, [this](const auto &) { refreshUpdateOffer(); });
    // Sets the link's first state here, so that an empty link is not left visible when there is no
    // offer.
    refreshUpdateOffer();
}

void AboutWindowView::keyPressEvent(QKeyEvent *event) {
    // Without a close callback Escape is treated like any other key and goes on to QWidget, whose
    // default handling ignores it so that the parent can have it.
    if (event->key() == Qt::Key_Escape && m_onClose) {
        m_onClose();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Title and visibility come from one reading of availableUpdate. For an update "1.4.0" the link
// reads "v1.4.0 available — Download"; with none it is hidden and its old title stays, unseen,
// until the next offer.
void AboutWindowView::refreshUpdateOffer() {
    const std::optional<QString> update = m_services.availableUpdate();
    m_update->setVisible(update.has_value());
    if (update)
        m_update->setTitle(QStringLiteral("v") + *update + tr(" available — Download"));
}

void AboutWindowView::showCopied(bool copied) {
    m_email->setTitle(copied ? tr("Copied!") : tr("Email"));
    m_email->setShowsCheckmark(copied);
}

} // namespace tarvel
