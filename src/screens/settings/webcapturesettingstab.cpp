// The Extension tab of the settings screen.

#include "screens/settings/webcapturesettingstab.h"

#include "design/design.h"
#include "design/iconlibrary.h"
#include "design/tarvelbutton.h"
#include "design/tokenicon.h"
#include "design/tokenlabel.h"
#include "platform/notificationcenter.h"
#include "screens/settings/keycaplabel.h"
#include "screens/settings/settingscard.h"
#include "screens/settings/settingsrowtitle.h"
#include "screens/settings/settingsrule.h"
#include "screens/settings/tarvelbadge.h"
#include "services/capturebridgeservice.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace tarvel {

namespace {

constexpr int bridgeDotSize = 8;

// The bridge's state as a dot: green while running, muted otherwise.
class StatusDot final : public QWidget {
public:
    // Takes the flag by reference, so the dot has no setter: whoever changes the flag must call
    // update() to have it repainted, and the flag must outlive the dot's painting.
    explicit StatusDot(const bool &running, QWidget *parent)
        : QWidget(parent)
        , m_running(running) {
        setFixedSize(bridgeDotSize, bridgeDotSize);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush((m_running ? colors::contentSuccessStrong() : colors::contentMuted()).resolve());
        painter.drawEllipse(QRectF(rect()));
    }

private:
    const bool &m_running;
};

} // namespace

WebCaptureSettingsTab::WebCaptureSettingsTab(Dependencies dependencies, QWidget *parent)
    : QWidget(parent)
    , m_dependencies(std::move(dependencies)) {
    // The layout has to exist before rebuild(), which adds the body to it.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    rebuild();
    // The observed value is ignored because rebuild() reads the link again itself.
    m_dependencies.extensionLink.observe(this, [this](const QString &) { rebuild(); });
    // Delivered on this thread whatever thread the bridge posts from; the state is read from the bridge,
    // not from the notification.
    m_dependencies.notifications.observe(CaptureBridgeService::statusDidChangeNotification, this,
                                         [this](const Notification &) { refreshBridgeStatus(); });
}

std::optional<QUrl> WebCaptureSettingsTab::installAddress(const QString &link) {
    // Strict parsing rejects a malformed link instead of repairing it. QUrl lowercases the scheme,
    // so one written in capitals still matches below, while plain http or a missing host gives
    // none.
    const QUrl address(link, QUrl::StrictMode);
    // The link comes from the network: only a web page over https is opened.
    if (link.isEmpty() || !address.isValid() || address.scheme() != QLatin1String("https") || address.host().isEmpty())
        return std::nullopt;
    return address;
}

QList<WebCaptureSettingsTab::Shortcut> WebCaptureSettingsTab::shortcuts() {
    // The order here is the order of the rows. Key names that are words go through translation,
    // except Esc; symbols and digits are literal.
    return {{tr("Open extension"), {tr("Ctrl"), QStringLiteral("⇧"), QStringLiteral("M")}},
            {tr("Capture visible area"), {QStringLiteral("1")}},
            {tr("Capture full page with scroll"), {QStringLiteral("2")}},
            {tr("Close extension"), {QStringLiteral("Esc")}}};
}

void WebCaptureSettingsTab::rebuild() {
    // Deleting the body deletes the cards and everything in them. The QPointer then clears itself,
    // but the plain pointers below would dangle, so each is reset; those not built again stay
    // null, which is what the accessors report. On the first call the body is null and the delete
    // does nothing.
    delete m_body;
    m_installButton = nullptr;
    m_soonBadge = nullptr;
    m_bridgeStatus = nullptr;
    m_bridgeDot = nullptr;
    m_shortcutsCard = nullptr;

    const QString link = m_dependencies.extensionLink.get();
    m_body = new QWidget(this);
    auto *layout = new QVBoxLayout(m_body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(buildExtensionCard(m_body, link));
    // This tests for an empty link, not for an installable one: a plain http link gives the "Soon"
    // badge together with the status line and the shortcuts card.
    if (!link.isEmpty())
        layout->addWidget(buildShortcutsCard(m_body));
    // The cast relies on the constructor having installed a QVBoxLayout.
    static_cast<QVBoxLayout *>(this->layout())->addWidget(m_body);
    // The status label is created without text, so it has to be filled after each build.
    refreshBridgeStatus();
}

QWidget *WebCaptureSettingsTab::buildExtensionCard(QWidget *parent, const QString &link) {
    auto *card = new SettingsCard(tr("Browser Extension"), tr("Capture images, videos, and screenshots from any webpage"),
                                  SettingsCard::defaultPadding, SettingsCard::defaultPadding, parent);
    auto *extensionRow = new QHBoxLayout;
    extensionRow->setSpacing(8);
    // Without an icon of that name in the library the row simply starts with its title.
    if (IconLibrary::shared().named(QStringLiteral("chrome")))
        extensionRow->addWidget(new TokenIcon(QStringLiteral("chrome"), 16, colors::contentStrong(), card));
    extensionRow->addWidget(makeSettingsRowTitle(tr("Chrome Extension"), card));
    extensionRow->addStretch();
    if (const std::optional<QUrl> address = installAddress(link)) {
        m_installButton = new TarvelButton(tr("Install"), QString(), QString(), TarvelButtonVariant::secondary,
                                           TarvelButtonSize::small, false, card);
        // The address is copied into the lambda because the button outlives this local variable.
        // It always holds a value here, as the button is made only in this branch.
        connect(m_installButton, &TarvelButton::clicked, this, [this, address] { m_dependencies.openUrl(*address); });
        extensionRow->addWidget(m_installButton);
    } else {
        m_soonBadge = new TarvelBadge(tr("Soon"), TarvelBadgeVariant::success, QString(), card);
        extensionRow->addWidget(m_soonBadge);
    }
    card->contentLayout()->addLayout(extensionRow);
    // With an empty link the card ends here, leaving the dot and the status label null;
    // refreshBridgeStatus() checks for that.
    if (link.isEmpty())
        return card;

    card->contentLayout()->addWidget(new SettingsRule(card));
    auto *statusRow = new QHBoxLayout;
    statusRow->setSpacing(6);
    // The dot is bound to the member itself, so later changes of the flag reach it without
    // building it again.
    m_bridgeDot = new StatusDot(m_bridgeRunning, card);
    statusRow->addWidget(m_bridgeDot);
    m_bridgeStatus = new TokenLabel(QString(), fonts::system(11), colors::contentSubtle(), card);
    // A reason why the bridge is not running can be a sentence long.
    m_bridgeStatus->setWordWrap(true);
    // The stretch gives the label the rest of the row, the width in which a long reason wraps.
    statusRow->addWidget(m_bridgeStatus, 1);
    card->contentLayout()->addLayout(statusRow);
    return card;
}

QWidget *WebCaptureSettingsTab::buildShortcutsCard(QWidget *parent) {
    m_shortcutsCard = new SettingsCard(tr("Keyboard Shortcuts"), {}, SettingsCard::defaultPadding,
                                       SettingsCard::defaultPadding, parent);
    QVBoxLayout *content = m_shortcutsCard->contentLayout();
    content->setSpacing(8);
    const QList<Shortcut> list = shortcuts();
    for (qsizetype index = 0; index < list.size(); ++index) {
        // A rule goes before each row but the first, so four shortcuts get three rules.
        if (index > 0)
            content->addWidget(new SettingsRule(m_shortcutsCard));
        auto *row = new QHBoxLayout;
        row->setSpacing(0);
        row->addWidget(makeSettingsRowTitle(list[index].action, m_shortcutsCard));
        row->addStretch();
        // The key caps have a layout of their own to stand 3 apart, while the row around them has
        // no spacing.
        auto *caps = new QHBoxLayout;
        caps->setSpacing(3);
        for (const QString &key : list[index].keys)
            caps->addWidget(new KeyCapLabel(key, m_shortcutsCard));
        row->addLayout(caps);
        content->addLayout(row);
    }
    return m_shortcutsCard;
}

void WebCaptureSettingsTab::refreshBridgeStatus() {
    // Calling an empty std::function throws, so a missing callback counts as not running. The flag
    // is set before the return below, which keeps bridgeDotShowsRunning() current even when no
    // status line is shown.
    m_bridgeRunning = m_dependencies.bridgeIsRunning && m_dependencies.bridgeIsRunning();
    // The label and the dot are created together, so this check covers the dot used at the end
    // too.
    if (!m_bridgeStatus)
        return;
    // The reason is asked for only while the bridge is down, so a running bridge is shown without
    // one.
    const QString problem =
        m_bridgeRunning || !m_dependencies.bridgeProblem ? QString() : m_dependencies.bridgeProblem();
    if (m_bridgeRunning)
        m_bridgeStatus->setText(tr("Bridge running"));
    else if (problem.isEmpty())
        m_bridgeStatus->setText(tr("Bridge not running"));
    else
        m_bridgeStatus->setText(tr("Bridge not running: %1").arg(problem));
    // The new text repaints the label, but the dot cannot notice that the flag it refers to has
    // changed.
    m_bridgeDot->update();
}

} // namespace tarvel
