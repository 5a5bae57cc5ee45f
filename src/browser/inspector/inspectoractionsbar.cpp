/*
 * Lays out the primary button above a row of favourite button, copy button and palette swatches,
 * and turns clicks into signals. configure and setPrimaryActionMode push state into the buttons.
 * The favourite pulse is a single animation, whereas the copy feedback is a chain of calls timed
 * by m_clock that share m_copyIconAnimation: icon out, tick in, tick out, icon in, then a reset.
 * m_isShowingCopySuccess is set for the length of that chain and blocks a second one.
 */
#include "browser/inspector/inspectoractionsbar.h"

#include "browser/inspector/paletteswatchview.h"
#include "design/appbutton.h"
#include "design/appiconbutton.h"
#include "model/asset.h"
#include "platform/clock.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace tarvel {

namespace {

struct ModeLook {
    const char *iconName;
    AppButtonVariant variant;
};

ModeLook modeLook(InspectorActionsBar::PrimaryActionMode mode) {
    using Mode = InspectorActionsBar::PrimaryActionMode;
    switch (mode) {
    case Mode::exploreSimilar:
        return {"point.bottomleft.forward.to.arrow.triangle.scurvepath.fill", AppButtonVariant::primary};
    case Mode::openInFinder:
        return {"arrow.up.forward.square.fill", AppButtonVariant::secondary};
    case Mode::viewInFull:
        return {"arrow.up.left.and.arrow.down.right", AppButtonVariant::secondary};
    }
    // Reached only by a value outside the enum; the switch has no default, so compilers can warn
    // when a new mode is not handled.
    return {"", AppButtonVariant::secondary};
}

// The copy animation's icon steps, from the moment the copy was shown.
constexpr int iconStepMs = 150;
// Times count from showCopySuccess, not from the step before. The icon leaves from 0 to 150 ms,
// the tick comes in from 150 to 300, rests until 800 and leaves until 950, and the copy icon is
// back at 1100. A swap must come at least iconStepMs after the fade out begins, or the icon would
// change while still visible.
constexpr int successInMs = 150;
constexpr int successOutMs = 800;
constexpr int copyInMs = 950;
constexpr int copySuccessEndMs = 1100;

// An icon on its way out sinks, shrinks and fades; one on its way in starts above, small and clear.
constexpr AppIconButtonIconTransform goneDown{0.7, 0, 8};
// The fields are scale, opacity and vertical offset, in that order; animateCopyIcon takes opacity
// before scale.
constexpr AppIconButtonIconTransform waitingAbove{0.7, 0, -8};
constexpr AppIconButtonIconTransform resting{1, 1, 0};

// The copy icon's "in" curve overshoots a little before it settles.
QEasingCurve overshootingCurve() {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.175, 0.885), QPointF(0.32, 1.1), QPointF(1, 1));
    return curve;
}

} // namespace

// Members are initialised in the order the header declares them, so m_paletteStack must stay above
// m_paletteLayout, which is built on it. The first title, icon and variant must match the initial
// m_primaryActionMode, since setPrimaryActionMode returns early for an unchanged mode.
InspectorActionsBar::InspectorActionsBar(Clock &clock, QWidget *parent)
    : QWidget(parent)
    , m_clock(clock)
    , m_primaryButton(new AppButton(primaryActionTitle(PrimaryActionMode::exploreSimilar),
                                    QString::fromLatin1(modeLook(PrimaryActionMode::exploreSimilar).iconName),
                                    AppButtonVariant::primary, AppButtonSize::large,
                                    AppButtonIconPosition::trailing, this))
    , m_favoriteButton(new AppIconButton(QString(), QStringLiteral("heart"), AppIconButtonVariant::ghost,
                                         AppIconButtonSize::medium, this))
    , m_copyButton(new AppIconButton(QString(), QStringLiteral("copy"), AppIconButtonVariant::ghost,
                                     AppIconButtonSize::medium, this))
    , m_paletteStack(new QWidget(this))
    , m_paletteLayout(new QHBoxLayout(m_paletteStack))
    , m_copyIconAnimation(new QVariantAnimation(this))
    , m_pulse(new QVariantAnimation(this)) {
    setFixedHeight(barHeight);
    m_primaryButton->setIconSizeOverride(16);
    m_primaryButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_favoriteButton->setToolTip(QStringLiteral("Favorite"));
    m_copyButton->setToolTip(QStringLiteral("Copy"));
    connect(m_primaryButton, &AppButton::clicked, this, [this] { handlePrimaryAction(); });
    connect(m_favoriteButton, &AppIconButton::clicked, this, &InspectorActionsBar::didTapFavorite);
    connect(m_copyButton, &AppIconButton::clicked, this, &InspectorActionsBar::didTapCopy);

    m_paletteLayout->setContentsMargins(0, 0, 0, 0);
    m_paletteLayout->setSpacing(4);
    m_paletteStack->hide();

    auto *secondaryRow = new QHBoxLayout;
    secondaryRow->setContentsMargins(0, 0, 0, 0);
    secondaryRow->setSpacing(0);
    secondaryRow->addWidget(m_favoriteButton, 0, Qt::AlignVCenter);
    secondaryRow->addWidget(m_copyButton, 0, Qt::AlignVCenter);
    // The stretch holds the two buttons at the left and pushes the swatches to the right edge.
    secondaryRow->addStretch(1);
    secondaryRow->addWidget(m_paletteStack, 0, Qt::AlignVCenter);

    auto *container = new QVBoxLayout(this);
    container->setContentsMargins(0, 0, 0, 0);
    container->setSpacing(10);
    container->addWidget(m_primaryButton);
    container->addLayout(secondaryRow);

    m_copyIconAnimation->setDuration(iconStepMs);
    m_pulse->setDuration(300);
    // 1 → 1.1 (easing out) → 1 (settling with the overshooting curve).
    m_pulse->setKeyValueAt(0, 1.0);
    // 0.4 of 300 ms puts the peak at 120 ms and leaves 180 ms to settle.
    m_pulse->setKeyValueAt(0.4, 1.1);
    m_pulse->setKeyValueAt(1, 1.0);
    connect(m_pulse, &QVariantAnimation::valueChanged, this, [this](const QVariant &scale) {
        m_favoriteButton->setIconTransform({scale.toDouble(), 1, 0});
    });
    connect(m_pulse, &QVariantAnimation::finished, this, [this] { m_favoriteButton->setIconTransform(resting); });
}

QString InspectorActionsBar::primaryActionTitle(PrimaryActionMode mode) {
    switch (mode) {
    case PrimaryActionMode::exploreSimilar:
        return QStringLiteral("Explore similar");
    case PrimaryActionMode::openInFinder:
        return QStringLiteral("Open in File Manager");
    case PrimaryActionMode::viewInFull:
        return QStringLiteral("View in full");
    }
    return QString();
}

void InspectorActionsBar::configure(const Asset &asset) {
    updateFavoriteState(asset.isFavorite);
    updateColorPalette(asset.colorPalette);
}

void InspectorActionsBar::setPrimaryActionMode(PrimaryActionMode mode) {
    if (mode == m_primaryActionMode)
        return;
    m_primaryActionMode = mode;
    const ModeLook look = modeLook(mode);
    m_primaryButton->setTitle(primaryActionTitle(mode));
    m_primaryButton->setIconName(QString::fromLatin1(look.iconName));
    m_primaryButton->setVariant(look.variant);
}

void InspectorActionsBar::handlePrimaryAction() {
    switch (m_primaryActionMode) {
    case PrimaryActionMode::exploreSimilar:
        emit didTapExploreSimilar();
        return;
    case PrimaryActionMode::openInFinder:
        emit didTapOpenInFinder();
        return;
    case PrimaryActionMode::viewInFull:
        emit didTapViewInFull();
        return;
    }
}

void InspectorActionsBar::updateFavoriteState(bool isFavorite) {
    m_favoriteButton->setActive(isFavorite);
    // A favourite shows the filled heart.
    m_favoriteButton->setPdfIconName(isFavorite ? QStringLiteral("favorite") : QStringLiteral("heart"));
    m_favoriteButton->setToolTip(isFavorite ? QStringLiteral("Unfavorite") : QStringLiteral("Favorite"));
}

void InspectorActionsBar::updateColorPalette(const QStringList &palette) {
    // The old swatches are deleted at once, which also takes them out of the layout; the list is
    // cleared next so that it holds no dangling pointers.
    qDeleteAll(m_swatchViews);
    m_swatchViews.clear();
    const QStringList shown = palette.mid(0, maxSwatches);
    m_paletteStack->setVisible(!shown.isEmpty());
    for (const QString &hex : shown) {
        auto *swatch = new PaletteSwatchView(hex, m_paletteStack);
        m_paletteLayout->addWidget(swatch);
        m_swatchViews.append(swatch);
    }
}

// isHidden reflects the explicit hide; isVisible would also be false while the bar itself is not
// on screen.
bool InspectorActionsBar::isPaletteShown() const { return !m_paletteStack->isHidden(); }

// ---- Favourite pulse ----

void InspectorActionsBar::pulseFavoriteButton() {
    // Starting a running animation does nothing, so it is stopped first and a second pulse begins
    // again from scale 1.
    m_pulse->stop();
    m_pulse->start();
}

// ---- Copy success ----

void InspectorActionsBar::animateCopyIcon(double opacity, double scale, double offsetY) {
    m_copyIconAnimation->stop();
    // The previous call's lambda holds its own from and to; left connected, it would write to the
    // button alongside the new one.
    m_copyIconAnimation->disconnect(this);
    // Starting from the present transform avoids a jump when one step cuts into another. Steps
    // that need a different start set it on the button beforehand.
    const AppIconButtonIconTransform from = m_copyButton->iconTransform();
    const AppIconButtonIconTransform to{scale, opacity, offsetY};
    // A rise in opacity means coming in: from waitingAbove it goes 0 to 1 and overshoots, from
    // resting it goes 1 to 0 and accelerates away.
    const bool comingIn = opacity > from.opacity;
    m_copyIconAnimation->setEasingCurve(comingIn ? overshootingCurve() : QEasingCurve(QEasingCurve::InQuad));
    m_copyIconAnimation->setStartValue(0.0);
    m_copyIconAnimation->setEndValue(1.0);
    connect(m_copyIconAnimation, &QVariantAnimation::valueChanged, this, [this, from, to](const QVariant &value) {
        const double t = value.toDouble();
        const auto mix = [t](double a, double b) { return a + (b - a) * t; };
        // With the overshooting curve t can pass 1. At t = 1.02 a scale going from 0.7 to 1
        // becomes 1.006 and is kept, but the opacity would be 1.02 and is clamped to 1.
        m_copyButton->setIconTransform({mix(from.scale, to.scale), std::clamp(mix(from.opacity, to.opacity), 0.0, 1.0),
                                        mix(from.offsetY, to.offsetY)});
    });
    m_copyIconAnimation->start();
}

void InspectorActionsBar::scheduleCopyStep(int atMs, void (InspectorActionsBar::*step)()) {
    m_copySteps.append(m_clock.callAfter(std::chrono::milliseconds(atMs), this, [this, step] { (this->*step)(); }));
}

void InspectorActionsBar::showCopySuccess() {
    if (m_isShowingCopySuccess)
        return;
    m_isShowingCopySuccess = true;
    animateCopyIcon(goneDown.opacity, goneDown.scale, goneDown.offsetY);
    scheduleCopyStep(successInMs, &InspectorActionsBar::showSuccessIcon);
    scheduleCopyStep(successOutMs, &InspectorActionsBar::hideCopySuccess);
    scheduleCopyStep(copyInMs, &InspectorActionsBar::showCopyIconAgain);
    scheduleCopyStep(copySuccessEndMs, &InspectorActionsBar::endCopySuccess);
}

// The icon is swapped at the moment it has faded out, then moved from below to above so that the
// tick drops in.
void InspectorActionsBar::showSuccessIcon() {
    m_copyButton->setPdfIconName(QStringLiteral("success"));
    m_copyButton->setIconTransform(waitingAbove);
    animateCopyIcon(resting.opacity, resting.scale, resting.offsetY);
}

void InspectorActionsBar::hideCopySuccess() { animateCopyIcon(goneDown.opacity, goneDown.scale, goneDown.offsetY); }

void InspectorActionsBar::showCopyIconAgain() {
    m_copyButton->setPdfIconName(QStringLiteral("copy"));
    m_copyButton->setIconTransform(waitingAbove);
    animateCopyIcon(resting.opacity, resting.scale, resting.offsetY);
}

// The last slide is due to finish at 950 + 150 = 1100 ms, the same moment this runs, so the end
// state is set outright instead of relying on the animation's final frame. Clearing the flag lets
// the next showCopySuccess start from a resting copy icon.
void InspectorActionsBar::endCopySuccess() {
    m_copyIconAnimation->stop();
    m_copyButton->setPdfIconName(QStringLiteral("copy"));
    m_copyButton->setIconTransform(resting);
    m_copySteps.clear();
    m_isShowingCopySuccess = false;
}

} // namespace tarvel
