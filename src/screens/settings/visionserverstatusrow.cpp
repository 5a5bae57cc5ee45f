#include "screens/settings/visionserverstatusrow.h"

#include "browser/inspector/activityspinner.h"
#include "design/appearance.h"
#include "design/breakabletext.h"
#include "design/fonts.h"
#include "design/systemcolors.h"
#include "design/tarvelbutton.h"
#include "design/tokencolors.h"
#include "design/tokenlabel.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPainter>

#include <algorithm>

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
    m_text->setWordWrap(true);
    m_text->setAlignment(Qt::AlignLeft | Qt::AlignTop); // the first line beside the dot
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(dotSize + groupSpacing, 0, 0, 4);
    layout->setSpacing(groupSpacing);
    layout->addWidget(m_text, 1); // up to the width fitText() gives it; the stretch takes what is left
    layout->addWidget(m_spinner);
    layout->addStretch();
    layout->addWidget(m_button);
    connect(m_button, &TarvelButton::clicked, this, [toggleServer = std::move(toggleServer)] { toggleServer(); });
}

void VisionServerStatusRow::show(const VisionModelState &state) {
    m_tone = state.serverStatusTone();
    m_statusText = state.serverStatusText();
    m_text->setText(breakableAnywhere(m_statusText));
    const bool busy = state.serverTransition != ServerTransition::none;
    m_spinner->setVisible(busy);
    if (busy)
        m_spinner->start();
    else
        m_spinner->stop();
    m_button->setVisible(state.isServerBinaryAvailable);
    m_button->setTitle(state.serverButtonTitle());
    m_button->setEnabled(!state.isServerButtonDisabled());
    fitText();
    update();
}

void VisionServerStatusRow::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    fitText();
}

// A long status (where the server program was looked for) wraps in the room beside the spinner and the button,
// and the row grows to its lines. The label is given its height: a wrapped label's height for its width reaches
// no further than the row, and the settings page grows only with the minimum sizes of what it holds.
void VisionServerStatusRow::fitText() {
    int room = width() - layout()->contentsMargins().left();
    for (const QWidget *beside : {static_cast<QWidget *>(m_spinner), static_cast<QWidget *>(m_button)})
        if (!beside->isHidden())
            room -= beside->sizeHint().width() + groupSpacing;
    // A character to spare on one line: the label's own layout measures a little wider than the font does.
    const QFontMetrics metrics = m_text->fontMetrics();
    const int oneLine = metrics.horizontalAdvance(m_text->text()) + metrics.averageCharWidth();
    const int textWidth = std::clamp(oneLine, 1, std::max(room, 1));
    m_text->setMaximumWidth(textWidth);
    m_text->setMinimumHeight(0); // a label's height for a width is never under its minimum
    m_text->setFixedHeight(m_text->heightForWidth(textWidth));
}

QString VisionServerStatusRow::statusText() const { return m_statusText; }

bool VisionServerStatusRow::isSpinning() const {
    return !m_spinner->isHidden() && m_spinner->isAnimating();
}

QRect VisionServerStatusRow::dotRect() const {
    // Beside the first line of the text, however many lines it wraps to.
    const int firstLineCentre = m_text->geometry().top() + m_text->fontMetrics().height() / 2;
    return {0, firstLineCentre - dotSize / 2 + 1, dotSize, dotSize};
}

void VisionServerStatusRow::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(toneColor(m_tone, Appearance::shared().isDark()));
    painter.drawEllipse(dotRect());
}

} // namespace tarvel
