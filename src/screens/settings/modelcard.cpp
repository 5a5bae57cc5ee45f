/*
 * Paints one model's card and turns clicks and keys on it into calls of the ModelCardActions. Two
 * factories bring vision and embedding models into one description, so a single widget serves
 * both. The owner pushes download and selection state in through setInputs; the card never changes
 * it by itself. layoutContent turns that state and the size into m_geometry, which painting and
 * hit testing share, so it must run again after either changes. The downloaded amount in the
 * capsule has separate flags for being wanted and for its space, so it can fade out before the
 * capsule shrinks.
 */
#include "screens/settings/modelcard.h"

#include "design/appiconbutton.h"
#include "design/controlkeys.h"
#include "design/fonts.h"
#include "design/keyboardfocusring.h"
#include "design/iconlibrary.h"
#include "design/tokencolors.h"
#include "screens/settings/modelcardtexts.h"
#include "services/embeddingmodel.h"
#include "services/visionmodel.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace tarvel {

namespace {

constexpr int markerSize = 16;
constexpr int cardTextSpacing = 2;
constexpr int cardSectionSpacing = 8; // between the main row and the progress row
constexpr int progressHeight = 4;
constexpr int capsulePaddingX = 6;
constexpr int capsulePaddingY = 2;
constexpr double modelCardRadius = 8;

QFont nameFont() {
    return fonts::system(12, QFont::Medium);
}
QFont descriptionFont() {
    return fonts::system(11);
}
QFont capsuleFont() {
    return fonts::system(11);
}

// The main row's height: the text column or the trailing button, whichever is taller.
double cardRowHeight() {
    // The size hint and the layout both use this height, so the hint leaves exactly the room the
    // layout fills. Because the button is counted in, small fonts cannot make the row too low for
    // it.
    const double text =
        QFontMetricsF(nameFont()).height() + cardTextSpacing + QFontMetricsF(descriptionFont()).height();
    return qMax(text, double(appIconButtonMetrics(AppIconButtonSize::small).side));
}

// Ends in the separator, so the card's total can be drawn right behind it as a text of its own.
QString prefixText(const ModelCardDescription &description, double progress) {
    return description.amountText(progress) + QStringLiteral(" / ");
}

} // namespace

// The size is copied into the function, which can then be called after the model object is gone.
// Vision cards are selectable and keep a slot of 56 px for the amount; a fixed slot stops the
// capsule from changing width as the digits change.
ModelCardDescription ModelCardDescription::vision(const VisionModel &model) {
    const double sizeGB = model.sizeGB;
    return {model.name, model.description, visionModelTotalText(sizeGB),
            [sizeGB](double progress) { return visionModelAmountText(sizeGB, progress); }, true, 56};
}

// Not selectable: the card takes no Tab focus, clicks beside its button do nothing, and its marker
// shows whether the model is downloaded.
ModelCardDescription ModelCardDescription::embedding(const EmbeddingModel &model) {
    const int sizeMB = model.sizeMB;
    return {model.name, model.description, embeddingModelTotalText(sizeMB),
            [sizeMB](double progress) { return embeddingModelAmountText(sizeMB, progress); }, false, 54};
}

ModelCard::ModelCard(ModelCardDescription description, ModelCardActions actions, ConfirmationPresenter confirm,
                     QWidget *parent)
    : QWidget(parent)
    , m_description(std::move(description))
    , m_actions(std::move(actions))
    , m_confirm(std::move(confirm))
    , m_trailing(new AppIconButton(QString(), QString(), AppIconButtonVariant::ghost, AppIconButtonSize::small, this))
    , m_focusRing(new KeyboardFocusRing(this)) {
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A selectable card is a Tab stop of its own, before its trailing button.
    if (m_description.selectable)
        setFocusPolicy(Qt::TabFocus);
    connect(m_trailing, &AppIconButton::clicked, this, &ModelCard::onTrailingClicked);
    m_prefixFade.setDuration(prefixFadeMs);
    m_prefixFade.setEasingCurve(QEasingCurve::InOutQuad);
    // Both ends at 0 keep the prefix invisible until a download starts or the card is shown.
    m_prefixFade.setStartValue(0.0);
    m_prefixFade.setEndValue(0.0);
    connect(&m_prefixFade, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    // Gives up the prefix's space some time after a download ends; until then the capsule keeps
    // its full width around the fading text.
    m_collapse.setSingleShot(true);
    m_collapse.setInterval(prefixCollapseMs);
    connect(&m_collapse, &QTimer::timeout, this, [this] {
        m_reservePrefix = false;
        layoutContent();
        update();
    });
    updateTrailingButton();
    layoutContent();
}

// Takes the whole state at once and ignores an equal one. The new inputs are stored before
// onDownloadingChanged runs, because that reads them, and the layout comes last, because it needs
// the prefix slot chosen there.
void ModelCard::setInputs(const ModelCardInputs &inputs) {
    if (inputs == m_inputs)
        return;
    const bool downloadingChanged = inputs.isDownloading != m_inputs.isDownloading;
    m_inputs = inputs;
    // A hidden card skips the animation; showEvent sets the prefix to match when it appears.
    if (downloadingChanged && isVisible())
        onDownloadingChanged();
    updateTrailingButton();
    // Of the inputs, only isDownloading enters the size hint, so plain progress updates do not
    // disturb the surrounding layout.
    if (downloadingChanged)
        updateGeometry();
    layoutContent();
    update();
}

// Starts the fade in or out. The slot opens at once when a download begins, but closes only
// through the timer when it ends. Stopping the timer first keeps a restarted download from losing
// its slot to the previous one.
void ModelCard::onDownloadingChanged() {
    m_collapse.stop();
    // Read before the end points are replaced, so that a fade turned round midway goes on from
    // where it is: a download cancelled at opacity 0.4 fades from 0.4 to 0 without a jump to 1.
    const double opacity = m_prefixFade.currentValue().toDouble();
    m_prefixFade.stop();
    if (m_inputs.isDownloading) {
        m_reservePrefix = true;
        m_showPrefix = true;
        m_prefixFade.setStartValue(opacity);
        m_prefixFade.setEndValue(1.0);
    } else {
        m_showPrefix = false;
        m_prefixFade.setStartValue(opacity);
        m_prefixFade.setEndValue(0.0);
        m_collapse.start();
    }
    m_prefixFade.start();
}

void ModelCard::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // A card comes on screen with the prefix as its download stands, without animation.
    m_collapse.stop();
    m_prefixFade.stop();
    m_reservePrefix = m_showPrefix = m_inputs.isDownloading;
    const double opacity = m_showPrefix ? 1.0 : 0.0;
    m_prefixFade.setStartValue(opacity);
    // Equal start and end hold the opacity at 1 or 0 without running the animation.
    m_prefixFade.setEndValue(opacity);
    m_prefixFade.setCurrentTime(0);
    layoutContent();
}

void ModelCard::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    // A pending collapse has no use while the card is hidden, since showEvent decides about the
    // slot afresh.
    m_collapse.stop();
}

// Follows m_showPrefix, so the amount leaves this text as soon as the download ends, while
// paintEvent still draws it fading.
QString ModelCard::capsuleText() const {
    if (!m_showPrefix)
        return m_description.totalText;
    return prefixText(m_description, m_inputs.downloadProgress) + m_description.totalText;
}

// Downloading is tested before downloaded, so a model that is both offers Cancel. The button takes
// its picture from one of two names; the other is cleared each time so that the previous state's
// icon does not remain.
void ModelCard::updateTrailingButton() {
    if (m_inputs.isDownloading) {
        m_trailing->setPdfIconName(QString());
        m_trailing->setSymbolName(QStringLiteral("xmark.circle.fill"));
        m_trailing->setToolTip(tr("Cancel download"));
    } else if (m_inputs.isDownloaded) {
        m_trailing->setSymbolName(QString());
        m_trailing->setPdfIconName(QStringLiteral("delete"));
        m_trailing->setActive(false);
        m_trailing->setDisableHoverIconChange(false);
        m_trailing->setToolTip(tr("Delete model"));
    } else {
        m_trailing->setPdfIconName(QString());
        m_trailing->setSymbolName(QStringLiteral("arrow.down.circle"));
        m_trailing->setToolTip(tr("Download"));
    }
}

// Tests the state in the same order as updateTrailingButton. The two must stay in step, or a click
// would do something other than the icon and tooltip say.
void ModelCard::onTrailingClicked() {
    if (m_inputs.isDownloading) {
        if (m_actions.onCancel)
            m_actions.onCancel();
    } else if (m_inputs.isDownloaded) {
        presentDeleteConfirmation();
    } else if (m_actions.onDownload) {
        m_actions.onDownload();
    }
}

// The card does not call onDelete itself; it only hands it to the prompt. Without a presenter, the
// click on Delete has no effect.
void ModelCard::presentDeleteConfirmation() {
    if (!m_confirm)
        return;
    ConfirmationPrompt prompt{deleteConfirmIdentifier,
                              tr("Delete Model"),
                              tr("Are you sure you want to delete %1? You can download it again later.")
                                  .arg(m_description.name),
                              tr("Delete"),
                              TarvelButtonVariant::danger,
                              true,
                              QStringLiteral("trash"),
                              {},
                              m_actions.onDelete,
                              {}};
    m_confirm(std::move(prompt));
}

// The marker and the text react differently: on a model not yet downloaded the marker starts the
// download, while the name, description and capsule do nothing. Buttons other than the left go to
// the base class.
void ModelCard::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    const QPointF position = event->position();
    const bool selectable = m_description.selectable;
    if (selectable && m_geometry.marker.contains(position)) {
        pickFromMarker();
    } else if (selectable && (m_geometry.text.contains(position) || m_geometry.capsule.contains(position))) {
        if (m_inputs.isDownloaded && !m_inputs.isDownloading && m_actions.onSelect)
            m_actions.onSelect();
    }
    event->accept();
}

// Shared by the marker and the keyboard. A model still on its first download matches neither case,
// so nothing happens until it is there.
void ModelCard::pickFromMarker() {
    // The marker tests isDownloaded first: it selects a downloaded model even while it downloads.
    if (m_inputs.isDownloaded && m_actions.onSelect)
        m_actions.onSelect();
    else if (!m_inputs.isDownloading && m_actions.onDownload)
        m_actions.onDownload();
}

void ModelCard::keyPressEvent(QKeyEvent *event) {
    if (m_description.selectable && isPressKey(*event)) {
        event->accept();
        // Repeats from a held key are accepted but not acted on, so one press picks once.
        if (!event->isAutoRepeat())
            pickFromMarker();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ModelCard::enterEvent(QEnterEvent *event) {
    QWidget::enterEvent(event);
    m_hovered = true;
    update();
}

void ModelCard::leaveEvent(QEvent *event) {
    QWidget::leaveEvent(event);
    m_hovered = false;
    update();
}

// For a total 40 px wide on a vision card this gives 56 + 40 + 12 = 108 with the slot reserved and
// 52 without it.
double ModelCard::capsuleWidth() const {
    const QFontMetricsF metrics(capsuleFont());
    const double slot = m_reservePrefix ? m_description.prefixSlotWidth : 0;
    return slot + metrics.horizontalAdvance(m_description.totalText) + 2 * capsulePaddingX;
}

// A running download adds 8 + 4 = 12 px for the gap and the bar. Rounding up keeps fractional font
// heights from being cut off.
QSize ModelCard::sizeHint() const {
    double height = 2 * padding + cardRowHeight();
    if (m_inputs.isDownloading)
        height += cardSectionSpacing + progressHeight;
    return {360, int(std::ceil(height))};
}

QSize ModelCard::minimumSizeHint() const {
    // Only the width may shrink; the height is the same as in the size hint.
    return {200, sizeHint().height()};
}

void ModelCard::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    layoutContent();
}

// Works inwards from both edges: button and capsule from the right, the marker from the left, and
// the text takes what is left between them. All are centred on the main row, not on the card, so
// they stay in place when the progress bar is added below.
void ModelCard::layoutContent() {
    const double row = cardRowHeight();
    const double centre = padding + row / 2;
    const int buttonSide = appIconButtonMetrics(AppIconButtonSize::small).side;
    const double buttonLeft = width() - padding - buttonSide;
    m_trailing->setGeometry(int(buttonLeft), int(std::round(centre - buttonSide / 2.0)), buttonSide, buttonSide);

    const double capsuleHeight = QFontMetricsF(capsuleFont()).height() + 2 * capsulePaddingY;
    const double capsuleW = capsuleWidth();
    m_geometry.capsule = QRectF(buttonLeft - rowSpacing - capsuleW, centre - capsuleHeight / 2, capsuleW, capsuleHeight);
    m_geometry.marker = QRectF(padding, centre - markerSize / 2.0, markerSize, markerSize);
    const double textLeft = m_geometry.marker.right() + rowSpacing;
    // On a very narrow card the capsule would reach past the start of the text; the width then
    // stops at 0 instead of turning negative.
    m_geometry.text = QRectF(textLeft, padding, qMax(0.0, m_geometry.capsule.left() - rowSpacing - textLeft), row);
    // The empty rectangle outside a download is what tells paintEvent to leave out the bar.
    m_geometry.progress = m_inputs.isDownloading
                              ? QRectF(padding + progressInset, padding + row + cardSectionSpacing,
                                       width() - 2 * padding - progressInset, progressHeight)
                              : QRectF();
}

void ModelCard::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const DynamicColor fill = m_hovered ? colors::actionsSecondaryHover() : colors::actionsSecondaryDefault();
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill.withAlphaScaled(0.5).resolve());
    painter.drawRoundedRect(QRectF(rect()), modelCardRadius, modelCardRadius);

    // Selection marker.
    const bool selectedLook = m_description.selectable ? m_inputs.isSelected : m_inputs.isDownloaded;
    // An unselected marker is stronger, at 0.5, when the model is there to be selected, and 0.2
    // otherwise.
    const double idleOpacity = m_description.selectable && m_inputs.isDownloaded ? 0.5 : 0.2;
    const QColor markerTint = selectedLook ? colors::actionsPrimaryDefault().resolve()
                                           : colors::contentSubtle().withAlphaScaled(idleOpacity).resolve();
    if (const std::optional<Icon> marker = IconLibrary::shared().templateIcon(
            selectedLook ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle")))
        IconLibrary::shared().paint(painter, m_geometry.marker, *marker, markerTint);

    // Name and description.
    const QRectF text = m_geometry.text;
    const QFontMetricsF nameMetrics(nameFont());
    painter.setFont(nameFont());
    painter.setPen(colors::contentStrong().resolve());
    // Centres the two lines as one block. When the button is the taller part, the spare height is
    // shared: a 28 px block in a 32 px row starts 2 px below its top.
    const double textTop =
        text.center().y() -
        (nameMetrics.height() + cardTextSpacing + QFontMetricsF(descriptionFont()).height()) / 2;
    painter.drawText(QRectF(text.left(), textTop, text.width(), nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     nameMetrics.elidedText(m_description.name, Qt::ElideRight, text.width()));
    const QFontMetricsF descriptionMetrics(descriptionFont());
    painter.setFont(descriptionFont());
    painter.setPen(colors::contentSubtle().resolve());
    painter.drawText(QRectF(text.left(), textTop + nameMetrics.height() + cardTextSpacing, text.width(),
                            descriptionMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     descriptionMetrics.elidedText(m_description.description, Qt::ElideRight, text.width()));

    // Size capsule: the downloaded amount in its slot, then the total.
    const QRectF capsule = m_geometry.capsule;
    const double radius = capsule.height() / 2;
    painter.setBrush(colors::actionsSecondaryDefault().resolve());
    painter.setPen(QPen(colors::borderInteractiveDefault().resolve(), 1));
    // Moved in by half a pixel because the 1 px outline is centred on the path; otherwise half of
    // it would fall outside the capsule.
    painter.drawRoundedRect(capsule.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    painter.setFont(capsuleFont());
    painter.setPen(colors::contentStrong().resolve());
    // Must be the same choice as in capsuleWidth, or the total would not fit in the space measured
    // for it.
    const double slot = m_reservePrefix ? m_description.prefixSlotWidth : 0;
    const QRectF slotRect(capsule.left() + capsulePaddingX, capsule.top(), slot, capsule.height());
    const double prefixOpacity = m_prefixFade.currentValue().toDouble();
    // Depends on the reserved slot and the opacity, not on m_showPrefix, which is already off
    // during the fade out. Right alignment keeps the separator next to the total, and the clip
    // cuts an amount wider than the slot at its left end.
    if (slot > 0 && prefixOpacity > 0) {
        painter.save();
        painter.setOpacity(prefixOpacity);
        painter.setClipRect(slotRect);
        painter.drawText(slotRect, Qt::AlignRight | Qt::AlignVCenter,
                         prefixText(m_description, m_inputs.downloadProgress));
        painter.restore();
    }
    // Starts where the slot ends. With no slot that is directly after the left padding, so the
    // total moves left when the slot is given up.
    painter.drawText(QRectF(slotRect.right(), capsule.top(), capsule.right() - capsulePaddingX - slotRect.right(),
                            capsule.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, m_description.totalText);

    // Progress bar.
    if (!m_geometry.progress.isEmpty()) {
        const QRectF bar = m_geometry.progress;
        const double barRadius = bar.height() / 2;
        painter.setPen(Qt::NoPen);
        painter.setBrush(colors::contentSubtle().withAlphaScaled(0.2).resolve());
        painter.drawRoundedRect(bar, barRadius, barRadius);
        // Keeps the filled part within the track if the reported progress is out of range: 1.2
        // fills it completely, and 0.25 of a 200 px bar is 50 px. At 0 nothing is filled.
        const double fraction = qBound(0.0, m_inputs.downloadProgress, 1.0);
        if (fraction > 0) {
            painter.setBrush(colors::actionsPrimaryDefault().resolve());
            painter.drawRoundedRect(QRectF(bar.left(), bar.top(), bar.width() * fraction, bar.height()), barRadius,
                                    barRadius);
        }
    }
    // Painted last, so the fill and the contents cannot cover the ring.
    m_focusRing->paint(painter, rect(), modelCardRadius);
}

} // namespace tarvel
