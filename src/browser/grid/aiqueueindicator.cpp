/*
 * Draws a pill with a spinner, a running count and, while processing, pause and cancel buttons.
 * Both kinds of count go through showCounts(), which sets the text and buttons, sizes the pill to
 * them and then fades it in; a total below 1 fades it out. The fade's current opacity and the
 * fading-out flag are shared by show(), hide() and the animation's handlers, so a fade can be
 * turned round midway. The pill doesn't place itself: it emits placementNeeded for its host, and
 * clicks are passed to the delegate.
 */
#include "browser/grid/aiqueueindicator.h"

#include "design/appearance.h"
#include "design/appiconbutton.h"
#include "design/fonts.h"
#include "design/tokencolors.h"

#include <QFontMetrics>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace tarvel {
namespace {

constexpr int horizontalPadding = 12;
constexpr int itemSpacing = 8;
constexpr int buttonGap = 4;
constexpr int spinnerSize = 16;
constexpr int buttonSize = 24;

AppIconButton *makeButton(QWidget *parent, const QString &symbol, const QString &toolTip) {
    auto *button = new AppIconButton(symbol, QString(), AppIconButtonVariant::ghost, AppIconButtonSize::small, parent);
    // The size is fixed because preferredSize() and layoutContent() both reckon with buttonSize.
    button->setFixedSize(buttonSize, buttonSize);
    button->setToolTip(toolTip);
    return button;
}

} // namespace

AIQueueIndicator::AIQueueIndicator(QWidget *parent)
    : QWidget(parent) {
    m_statusLabel = new QLabel(this);
    m_statusLabel->setTextFormat(Qt::PlainText);
    m_statusLabel->setFont(fonts::token(QStringLiteral("font-size.s"), 13, QStringLiteral("font-weight.medium")));
    m_pauseButton = makeButton(this, QStringLiteral("pause.fill"), QStringLiteral("Pause processing"));
    m_cancelButton = makeButton(this, QStringLiteral("stop.fill"), QStringLiteral("Cancel all"));
    connect(m_pauseButton, &AppIconButton::clicked, this, &AIQueueIndicator::pauseButtonClicked);
    connect(m_cancelButton, &AppIconButton::clicked, this, &AIQueueIndicator::cancelButtonClicked);
    applyColors();
    updatePauseButton();
    connect(&Appearance::shared(), &Appearance::changed, this, &AIQueueIndicator::applyColors);

    m_spinner.setStartValue(0.0);
    m_spinner.setEndValue(360.0);
    m_spinner.setDuration(900);
    // Loops until stopped, which happens once the pill has faded out.
    m_spinner.setLoopCount(-1);
    connect(&m_spinner, &QVariantAnimation::valueChanged, this, [this](const QVariant &angle) {
        m_spinnerAngle = angle.toDouble();
        // Repaints only the spinner's column at each step; the offset has to match the one in
        // paintEvent().
        update(QRect(shadowInset + horizontalPadding, 0, spinnerSize, height()));
    });

    auto *effect = new QGraphicsOpacityEffect(this);
    effect->setOpacity(0);
    setGraphicsEffect(effect);
    m_fade.setDuration(fadeMs);
    connect(&m_fade, &QVariantAnimation::valueChanged, this, [this, effect](const QVariant &opacity) {
        m_opacity = opacity.toDouble();
        effect->setOpacity(m_opacity);
    });
    // Fades in both directions end here, but only one going out hides the widget. The spinner
    // stops after that, so it keeps turning while the pill fades.
    connect(&m_fade, &QVariantAnimation::finished, this, [this] {
        if (!m_isFadingOut)
            return;
        m_isFadingOut = false;
        setVisible(false);
        m_spinner.stop();
    });
    setVisible(false);
}

QString AIQueueIndicator::progressText(qint64 current, qint64 total) {
    // Pads the current count to the total's number of digits, so 7 of 120 reads "  7 / 120" and
    // the text keeps its length as the count grows.
    const int digits = int(QString::number(total).size());
    return QStringLiteral("%1 / %2").arg(current, digits, 10, QLatin1Char(' ')).arg(total);
}

QString AIQueueIndicator::statusText() const {
    return m_statusLabel->text();
}

bool AIQueueIndicator::areButtonsShown() const {
    // Asks isHidden() because isVisible() would also be false for a shown button while the pill
    // itself is hidden.
    return !m_pauseButton->isHidden() && !m_cancelButton->isHidden();
}

QString AIQueueIndicator::pauseButtonToolTip() const {
    return m_pauseButton->toolTip();
}

int AIQueueIndicator::statusWidth() const {
    // The font's digits differ in width: measured as they stand, "1 / 63" came out a pixel narrower than
    // "0 / 63" and the pill, centred over the grid, moved at its first count. Each digit is measured as the
    // widest, so the pill keeps its place while the counts run.
    const QFontMetrics metrics(m_statusLabel->font());
    QChar widestDigit = QLatin1Char('0');
    for (char digit = '1'; digit <= '9'; ++digit)
        if (metrics.horizontalAdvance(QLatin1Char(digit)) > metrics.horizontalAdvance(widestDigit))
            widestDigit = QLatin1Char(digit);
    const QString text = m_statusLabel->text();
    QString widest = text;
    for (QChar &character : widest)
        if (character.isDigit())
            character = widestDigit;
    // The label's size hint includes its own margins, so only the difference between the two texts
    // is added. If the widest digit is 8 px and "1" is 6 px, a text with two ones gets 4 px more.
    return m_statusLabel->sizeHint().width() + metrics.horizontalAdvance(widest) -
           metrics.horizontalAdvance(text);
}

QSize AIQueueIndicator::preferredSize() const {
    const int textWidth = statusWidth();
    const bool pause = !m_pauseButton->isHidden();
    const bool cancel = !m_cancelButton->isHidden();
    // After a button the pill ends with the smaller spacing. For a text of 100, both buttons give
    // 204 and none gives 148, before the shadow margins are added.
    const int trailing = pause || cancel ? itemSpacing : horizontalPadding;
    int content = textWidth + horizontalPadding + spinnerSize + itemSpacing;
    if (pause)
        content += itemSpacing + buttonSize;
    if (cancel)
        content += (pause ? buttonGap : itemSpacing) + buttonSize;
    return QSize(trailing + content + 2 * shadowInset, pillHeight + 2 * shadowInset);
}

void AIQueueIndicator::showImporting(qint64 current, qint64 total) {
    showCounts(Mode::importing, current, total);
}

void AIQueueIndicator::showProcessing(qint64 current, qint64 total) {
    showCounts(Mode::processing, current, total);
}

void AIQueueIndicator::showCounts(Mode mode, qint64 current, qint64 total) {
    // Nothing to count: the pill fades out with its last text still in place.
    if (total < 1) {
        hide();
        return;
    }
    m_mode = mode;
    m_current = current;
    m_total = total;
    const bool processing = mode == Mode::processing;
    const QString word = !processing ? QStringLiteral("Adding ")
                         : m_isPaused ? QStringLiteral("Paused ")
                                      : QStringLiteral("Processing ");
    // The text and the buttons' visibility have to be set before resizeToPreferred(), which
    // measures both, and the size before show(), so that the pill appears at its final width.
    m_statusLabel->setText(word + progressText(current, total));
    m_pauseButton->setVisible(processing);
    m_cancelButton->setVisible(processing);
    resizeToPreferred();
    show();
}

void AIQueueIndicator::setPaused(bool paused) {
    // The flag outlives hiding: show() applies it to a newly started spinner and showCounts() to
    // the text.
    m_isPaused = paused;
    updatePauseButton();
    if (paused)
        m_spinner.pause();
    else if (m_spinner.state() == QAbstractAnimation::Paused)
        m_spinner.resume();
    // Rebuilds the text from the counts showCounts() stored. While importing, the text has no
    // paused wording and stays as it is.
    if (m_mode == Mode::processing)
        m_statusLabel->setText((paused ? QStringLiteral("Paused ") : QStringLiteral("Processing ")) +
                               progressText(m_current, m_total));
    resizeToPreferred();
}

void AIQueueIndicator::updatePauseButton() {
    m_pauseButton->setToolTip(m_isPaused ? QStringLiteral("Resume processing") : QStringLiteral("Pause processing"));
    m_pauseButton->setSymbolName(pauseButtonSymbol());
}

// The label's palette holds a resolved colour, so this runs again at each appearance change; the
// pill's own colours are resolved while painting.
void AIQueueIndicator::applyColors() {
    QPalette palette = m_statusLabel->palette();
    palette.setColor(QPalette::WindowText, colors::contentStrong().resolve());
    m_statusLabel->setPalette(palette);
}

void AIQueueIndicator::resizeToPreferred() {
    resize(preferredSize());
    // Called by hand because resize() sends no event when the size is unchanged, and delays it
    // while the widget is hidden, yet the text or buttons may have changed.
    layoutContent();
    // Placed by its host, which knows the room: placing itself around its own centre put a pill never placed
    // before at the host's left edge.
    emit placementNeeded();
}

void AIQueueIndicator::show() {
    // Each new count comes through here, so a pill already shown or fading in must not start its
    // fade again.
    if (isVisible() && !m_isFadingOut)
        return;
    if (!isVisible()) {
        m_opacity = 0;
        setVisible(true);
        emit placementNeeded();
    }
    // Cleared before the new fade starts, or the end of the fade-in would hide the pill.
    m_isFadingOut = false;
    // A pill caught while fading out still has its spinner going, which then carries on from its
    // angle.
    if (m_spinner.state() == QAbstractAnimation::Stopped)
        m_spinner.start();
    // Comes after the start because a stopped animation can't be paused.
    if (m_isPaused)
        m_spinner.pause();
    fadeTo(1);
}

void AIQueueIndicator::hide() {
    if (!isVisible() || m_isFadingOut)
        return;
    // From here setPaused() leaves the text alone, so it doesn't change during the fade.
    m_mode = Mode::hidden;
    m_isFadingOut = true;
    fadeTo(0);
}

void AIQueueIndicator::fadeTo(double opacity) {
    // start() does nothing to a running animation, so the old fade is stopped first. Stopping
    // midway emits no finished signal, so an interrupted fade-out doesn't hide the pill.
    m_fade.stop();
    // Starts from the opacity reached so far: a fade-out turned round at 0.4 runs from 0.4 to 1
    // without a jump.
    m_fade.setStartValue(m_opacity);
    m_fade.setEndValue(opacity);
    m_fade.setEasingCurve(opacity > m_opacity ? QEasingCurve::OutCubic : QEasingCurve::InCubic);
    m_fade.start();
}

void AIQueueIndicator::pauseButtonClicked() {
    if (!m_delegate)
        return;
    // Only asks the delegate. The flag and the button change when setPaused() is called; until
    // then another click repeats the same request.
    if (m_isPaused)
        m_delegate->queueIndicatorDidRequestResume(*this);
    else
        m_delegate->queueIndicatorDidRequestPause(*this);
}

void AIQueueIndicator::cancelButtonClicked() {
    if (m_delegate)
        m_delegate->queueIndicatorDidRequestCancel(*this);
}

void AIQueueIndicator::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    layoutContent();
}

void AIQueueIndicator::layoutContent() {
    const QRect pill = rect().adjusted(shadowInset, shadowInset, -shadowInset, -shadowInset);
    if (pill.width() <= 0 || pill.height() <= 0)
        return;
    // QRect::center() rounds down for even heights: a 40-high pill from 0 gives 19, and the added
    // 1 makes it 20.
    const int middle = pill.center().y() + 1;
    const int labelX = pill.left() + horizontalPadding + spinnerSize + itemSpacing;
    // Uses the same statusWidth() as preferredSize(), so the buttons end where the pill was sized
    // for them.
    const QSize label(statusWidth(), m_statusLabel->sizeHint().height());
    m_statusLabel->setGeometry(labelX, middle - label.height() / 2, label.width(), label.height());
    int x = labelX + label.width();
    if (!m_pauseButton->isHidden()) {
        m_pauseButton->move(x + itemSpacing, middle - buttonSize / 2);
        // right() is the last pixel inside the button, so the next free one is 1 further on.
        x = m_pauseButton->geometry().right() + 1;
    }
    if (!m_cancelButton->isHidden())
        m_cancelButton->move(x + (m_pauseButton->isHidden() ? itemSpacing : buttonGap), middle - buttonSize / 2);
}

void AIQueueIndicator::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF pill = QRectF(rect()).adjusted(shadowInset, shadowInset, -shadowInset, -shadowInset);
    const double radius = pill.height() / 2;
    // A soft shadow: a few widening, fading rings below the pill.
    for (int ring = 6; ring >= 1; --ring) {
        QPainterPath shadow;
        // The rings overlap, so their faint blacks add up and the shadow is darkest next to the
        // pill. Shifted down by 2, the widest reaches 4 above the pill and 8 below it.
        shadow.addRoundedRect(pill.adjusted(-ring, -ring + 2, ring, ring + 2), radius + ring, radius + ring);
        painter.fillPath(shadow, QColor(0, 0, 0, 6));
    }
    QPainterPath body;
    body.addRoundedRect(pill, radius, radius);
    painter.fillPath(body, colors::surfaceOverlay().resolve());
    painter.setPen(QPen(colors::borderSubtle().resolve(), 1));
    painter.drawPath(body);

    const QRectF spinner(pill.left() + horizontalPadding, pill.center().y() - spinnerSize / 2.0, spinnerSize,
                         spinnerSize);
    QPen arc(colors::contentSubtle().resolve(), 2, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(arc);
    // Qt counts arcs in sixteenths of a degree, anticlockwise, so the negated angle turns the
    // spinner clockwise: 90 degrees becomes -1440. The arc spans 270 degrees, and the inset of 2
    // keeps its pen inside the spinner's square.
    painter.drawArc(spinner.adjusted(2, 2, -2, -2), int(-m_spinnerAngle * 16), 270 * 16);
}

} // namespace tarvel
