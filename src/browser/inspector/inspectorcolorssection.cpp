/*
 * Lays out a heading above an empty row of swatches and plays the feedback for a click.
 * swatchClicked() copies the text first, then chains two opacity steps in one group, so the fade
 * back starts only when the dimming has ended.
 */
#include "browser/inspector/inspectorcolorssection.h"

#include "browser/grid/desktopservices.h"
#include "design/fonts.h"
#include "design/widgetopacity.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QSequentialAnimationGroup>
#include <QVariantAnimation>
#include <QVBoxLayout>

namespace tarvel {

namespace {

constexpr double dimmedOpacity = 0.5;

// Made without a parent: the caller must add the step to an animation group, which then owns and
// deletes it.
QVariantAnimation *opacityStep(QWidget &swatch, double from, double to) {
    auto *step = new QVariantAnimation;
    step->setStartValue(from);
    step->setEndValue(to);
    step->setDuration(InspectorColorsSection::feedbackStepMs);
    QObject::connect(step, &QVariantAnimation::valueChanged, &swatch,
                     [swatch = QPointer<QWidget>(&swatch)](const QVariant &opacity) {
                         if (swatch)
                             setWidgetOpacity(*swatch, opacity.toDouble());
                     });
    return step;
}

} // namespace

InspectorColorsSection::InspectorColorsSection(DesktopServices &desktop, QWidget *parent)
    : QWidget(parent)
    , m_desktop(desktop) {
    auto *title = new QLabel(tr("Colors"));
    title->setFont(fonts::system(11, QFont::DemiBold));
    title->setForegroundRole(QPalette::PlaceholderText); // the desktop's secondary text colour
    auto *header = new QHBoxLayout;
    header->addWidget(title);
    header->addStretch();

    m_colorsStack = new QHBoxLayout;
    m_colorsStack->setSpacing(swatchSpacing);
    m_colorsStack->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    auto *container = new QVBoxLayout(this);
    container->setContentsMargins(0, 16, 0, 0);
    container->setSpacing(8);
    container->addLayout(header);
    container->addLayout(m_colorsStack);
    // An explicit hide, so showing the inspector does not bring the section up with it; it needs
    // its own show().
    hide();
}

void InspectorColorsSection::swatchClicked(QWidget *swatch) {
    if (!swatch || swatch->objectName().isEmpty())
        return;
    m_desktop.copyText(swatch->objectName());
    // The swatch is the group's parent, so deleting the swatch in the middle of the 200 ms ends
    // the animation with it; otherwise the group deletes itself and both steps.
    auto *feedback = new QSequentialAnimationGroup(swatch);
    feedback->addAnimation(opacityStep(*swatch, 1.0, dimmedOpacity));
    feedback->addAnimation(opacityStep(*swatch, dimmedOpacity, 1.0));
    feedback->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace tarvel
