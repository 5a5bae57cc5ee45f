/*
 * Stacks three cards: identity, update offer and links. The tab owns its services and the copied
 * mark that works on them. A change of the latest version leads to refreshUpdateOffer, which shows
 * or hides the update card. Clicks on the links go out through the services, while a click on the
 * e-mail row goes to the mark, whose signal comes back to the row.
 */
#include "screens/settings/aboutsettingstab.h"

#include "design/fonts.h"
#include "design/keyboardfocusring.h"
#include "design/tarvelbutton.h"
#include "design/tokencolors.h"
#include "design/tokenlabel.h"
#include "screens/settings/aboutheader.h"
#include "screens/settings/aboutsettingsrow.h"
#include "screens/settings/settingsrule.h"
#include "services/remoteconfigservice.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace tarvel {

namespace {

constexpr int aboutCardPadding = 16;
constexpr double cardRadius = 12;

// A card of the About tab: its content padded 16 on a rounded, half-transparent secondary fill; no title.
class AboutCard final : public QWidget {
public:
    explicit AboutCard(QWidget *parent)
        : QWidget(parent) {
        // The fixed vertical policy keeps a card at its content's height, so spare height goes to
        // the stretch at the end of the tab.
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colors::actionsSecondaryDefault().withAlphaScaled(0.5).resolve());
        painter.drawRoundedRect(QRectF(rect()), cardRadius, cardRadius);
    }
};

// Constructing the layout with the card installs it there, so the card owns it. Callers may still
// replace the margins, as the links card does.
template <typename Layout> Layout *cardLayout(QWidget *card, int spacing) {
    auto *layout = new Layout(card);
    layout->setContentsMargins(aboutCardPadding, aboutCardPadding, aboutCardPadding, aboutCardPadding);
    layout->setSpacing(spacing);
    return layout;
}

} // namespace

// The mark gets the member, not the parameter, which has been moved from by then. This relies on
// m_services being declared before m_copied, since members are initialised in declaration order.
AboutSettingsTab::AboutSettingsTab(AboutServices services, QWidget *parent)
    : QWidget(parent)
    , m_services(std::move(services))
    , m_copied(new CopiedMark(m_services, this)) {
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(8);
    root->addWidget(buildHeaderCard());
    root->addWidget(buildUpdateCard());
    root->addWidget(buildLinksCard());
    root->addStretch();
    // Must follow the building of the cards, because refreshUpdateOffer uses the update card and
    // its label without a null check.
    m_services.remoteConfig.latestVersion.observe(this, [this](const auto &) { refreshUpdateOffer(); });
    // Sets the first state directly, so that it does not depend on whether observing also reports
    // the current value.
    refreshUpdateOffer();
}

QWidget *AboutSettingsTab::buildHeaderCard() {
    auto *card = new AboutCard(this);
    auto *layout = cardLayout<QVBoxLayout>(card, 12);

    auto *identity = new QHBoxLayout;
    identity->setSpacing(14);
    // Without an icon nothing is added, and the name and version start at the left edge.
    if (QLabel *icon = aboutheader::makeIcon(m_services, 48, card))
        identity->addWidget(icon);
    auto *names = new QVBoxLayout;
    names->setSpacing(2);
    names->addWidget(aboutheader::makeName(fonts::system(14, QFont::Medium), card));
    names->addWidget(aboutheader::makeVersion(m_services, card));
    identity->addLayout(names);
    identity->addStretch();
    layout->addLayout(identity);

    layout->addWidget(new SettingsRule(card));

    auto *offer = new QVBoxLayout;
    offer->setSpacing(4);
    offer->addWidget(new TokenLabel(tr("Tarvel is opportunity-ware"), fonts::system(12, QFont::Medium),
                                    colors::contentStrong(), card));
    auto *explanation =
        new TokenLabel(tr("It is free to use. If you like it, you can support me through opportunities."),
                       aboutheader::smallFont(), colors::contentSubtle(), card);
    // On a single line the sentence would ask for its full width and could widen the whole tab.
    explanation->setWordWrap(true);
    offer->addWidget(explanation);
    layout->addLayout(offer);
    return card;
}

QWidget *AboutSettingsTab::buildUpdateCard() {
    m_updateCard = new AboutCard(this);
    auto *layout = cardLayout<QHBoxLayout>(m_updateCard, 8);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(new TokenLabel(tr("Update Available"), fonts::system(12, QFont::Medium),
                                    colors::contentStrong(), m_updateCard));
    // Empty until refreshUpdateOffer finds an offer; the card is hidden for as long as there is
    // none.
    m_updateVersions = new TokenLabel(QString(), aboutheader::smallFont(), colors::contentSubtle(), m_updateCard);
    texts->addWidget(m_updateVersions);
    layout->addLayout(texts);
    layout->addStretch();
    m_download = new TarvelButton(tr("Download"), QString(), QString(), TarvelButtonVariant::primary,
                                  TarvelButtonSize::small, false, m_updateCard);
    layout->addWidget(m_download);
    // The address is read at the click, not when the card is built, so a later change of the
    // configuration is honoured.
    connect(m_download, &TarvelButton::clicked, this, [this] { m_services.openUpdatePage(); });
    return m_updateCard;
}

QWidget *AboutSettingsTab::buildLinksCard() {
    // The rows keep room for their focus rings on every side; the card's padding and the gaps between the
    // rows give that room back, so that texts and rules lie where they would without it.
    constexpr int room = KeyboardFocusRing::room;
    constexpr int inset = AboutSettingsRow::textInset;
    auto *card = new AboutCard(this);
    // KeyboardFocusRing::room must stay at 6 or below here: a negative spacing makes a box layout
    // fall back to the style's default.
    auto *layout = cardLayout<QVBoxLayout>(card, 12 - 2 * room);
    // With a room of 4, for example, the inset is 8: the side margin becomes 16 - 8 = 8 and the
    // row's own inset of 8 puts the text at 16, as in the other cards. At the top, 12 + 4 makes 16
    // as well.
    layout->setContentsMargins(aboutCardPadding - inset, aboutCardPadding - room, aboutCardPadding - inset,
                               aboutCardPadding - room);
    m_xRow = new AboutSettingsRow(QStringLiteral("X (Twitter)"), MakerContact::xHandle, false, card);
    m_gitHubRow = new AboutSettingsRow(QStringLiteral("GitHub"), MakerContact::gitHubUser, false, card);
    m_emailRow = new AboutSettingsRow(tr("Email"), MakerContact::email, true, card);
    const auto addRule = [card, layout] {
        auto *rule = new QHBoxLayout;
        // The rows inset their texts themselves but a rule does not, so it needs the same inset to
        // line up with them.
        rule->setContentsMargins(inset, 0, inset, 0);
        rule->addWidget(new SettingsRule(card));
        layout->addLayout(rule);
    };
    layout->addWidget(m_xRow);
    addRule();
    layout->addWidget(m_gitHubRow);
    addRule();
    layout->addWidget(m_emailRow);
    // openURL must hold a function, since calling an empty std::function throws
    // std::bad_function_call.
    connect(m_xRow, &AboutSettingsRow::clicked, this, [this] { m_services.openURL(MakerContact::xProfile); });
    connect(m_gitHubRow, &AboutSettingsRow::clicked, this,
            [this] { m_services.openURL(MakerContact::gitHubProfile); });
    connect(m_emailRow, &AboutSettingsRow::clicked, m_copied, &CopiedMark::copyEmail);
    // The row does not mark itself on a click. It follows the mark, so the check also goes away
    // when the timed reset turns the mark off.
    connect(m_copied, &CopiedMark::changed, m_emailRow, &AboutSettingsRow::setCopied);
    return card;
}

void AboutSettingsTab::refreshUpdateOffer() {
    const std::optional<QString> update = m_services.availableUpdate();
    // A hidden card takes no space in the layout, so the links card moves up beneath the header.
    m_updateCard->setVisible(update.has_value());
    // From 1.4.0 to an offered 1.5.0 the label reads "v1.4.0 → v1.5.0". When an offer is withdrawn
    // the old text stays, unseen in the hidden card.
    if (update)
        m_updateVersions->setText(QStringLiteral("v") + m_services.version + QStringLiteral(" → v") + *update);
}

} // namespace tarvel
