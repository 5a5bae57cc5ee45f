#include "screens/settings/visionserverstatusrow.h"

#include "browser/inspector/activityspinner.h"
#include "design/appearance.h"
#include "design/fonts.h"
#include "design/systemcolors.h"
#include "design/tarvelbutton.h"
#include "design/tokencolors.h"
#include "design/tokenlabel.h"

#include <QHBoxLayout>
#include <QPainter>

namespace tarvel {

namespace {

constexpr int dotSize = 8;
constexpr int groupSpacing = 6;

QColor toneColor(ServerStatusTone tone, bool isDark) {
    switch (tone) {
    case ServerStatusTone::busy:
        return systemcolors::yellow(isDark);
    case ServerStatusTone::error:
        return systemcolors::red(isDark);
    case ServerStatusTone::running:
        return colors::token(QStringLiteral("content.success.strong"), systemcolors::green(isDark)).resolve();
    case ServerStatusTone::stopped:
        break;
    }
    QColor gray = systemcolors::gray(isDark);
    gray.setAlphaF(0.5f);
    return gray;
}

} // namespace

VisionServerStatusRow::VisionServerStatusRow(std::function<void()> toggleServer, QWidget *parent)
    : QWidget(parent)
    , m_text(new TokenLabel(QString(), fonts::system(11), colors::contentSubtle(), this))
    , m_spinner(new ActivitySpinner(this))
    , m_button(new TarvelButton(QString(), QString(), QString(), TarvelButtonVariant::secondary,
                                TarvelButtonSize::xsmall, false, this)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(dotSize + groupSpacing, 0, 0, 4);
    layout->setSpacing(groupSpacing);
    layout->addWidget(m_text);
    layout->addWidget(m_spinner);
    layout->addStretch();
    layout->addWidget(m_button);
    connect(m_button, &TarvelButton::clicked, this, [toggleServer = std::move(toggleServer)] { toggleServer(); });
}

void VisionServerStatusRow::show(const VisionModelState &state) {
    m_tone = state.serverStatusTone();
    m_text->setText(state.serverStatusText());
    // Where the program was looked for may name folders longer than the row.
    m_text->setToolTip(state.serverStatusText());
    const bool busy = state.serverTransition != ServerTransition::none;
    m_spinner->setVisible(busy);
    if (busy)
        m_spinner->start();
    else
        m_spinner->stop();
    m_button->setVisible(state.isServerBinaryAvailable);
    m_button->setTitle(state.serverButtonTitle());
    m_button->setEnabled(!state.isServerButtonDisabled());
    update();
}

QString VisionServerStatusRow::statusText() const {
    return m_text->text();
}

bool VisionServerStatusRow::isSpinning() const {
    return !m_spinner->isHidden() && m_spinner->isAnimating();
}

QRect VisionServerStatusRow::dotRect() const {
    const QRect text = m_text->geometry();
    return {0, text.center().y() - dotSize / 2 + 1, dotSize, dotSize};
}

void VisionServerStatusRow::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(toneColor(m_tone, Appearance::shared().isDark()));
    painter.drawEllipse(dotRect());
}

} // namespace tarvel
