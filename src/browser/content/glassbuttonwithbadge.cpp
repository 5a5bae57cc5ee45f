/*
 * Joins a glass button that fills the widget with a badge made on demand. Title visibility,
 * whether faded or set at once, goes through applyTitleVisibility, which keeps the stored value
 * and the button in step. Taking the title away is a separate state that leaves the visibility as
 * it is.
 */
#include "browser/content/glassbuttonwithbadge.h"

#include "browser/content/hoverableglassbutton.h"
#include "design/countbadge.h"

#include <QEvent>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace tarvel {

GlassButtonWithBadge::GlassButtonWithBadge(const QString &title, const QString &iconBaseName, QWidget *parent)
    : QWidget(parent)
    , m_button(new HoverableGlassButton(iconBaseName, this))
    , m_baseTitle(title)
    , m_titleFade(new QVariantAnimation(this)) {
    setFixedHeight(int(HoverableGlassButton::buttonHeight));
    m_button->setTitle(title);
    m_titleFade->setDuration(titleFadeMilliseconds);
    m_titleFade->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_titleFade, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { applyTitleVisibility(value.toDouble()); });
}

void GlassButtonWithBadge::setShowsTitle(bool shows) {
    m_showsTitle = shows;
    m_button->setTitle(shows ? m_baseTitle : QString());
}

void GlassButtonWithBadge::setTitleVisibility(double visibility, bool animated) {
    const double target = std::clamp(visibility, 0.0, 1.0);
    // A fade still running would overwrite the new value, so it ends first. The next one starts
    // from the visibility reached: turned round at 0.4, it runs from there without a jump.
    m_titleFade->stop();
    if (animated && std::abs(m_titleVisibility - target) >= 0.001) {
        m_titleFade->setStartValue(m_titleVisibility);
        m_titleFade->setEndValue(target);
        m_titleFade->start();
        return;
    }
    applyTitleVisibility(target);
}

void GlassButtonWithBadge::applyTitleVisibility(double visibility) {
    m_titleVisibility = visibility;
    m_button->setTitleVisibility(visibility);
}

void GlassButtonWithBadge::setForceHoverState(bool force) {
    m_forceHoverState = force;
    m_button->setForceHoverAppearance(force);
}

void GlassButtonWithBadge::setBadgeCount(int count) {
    // Made at the first count of 1 or more, and only under a parent; until then badgeCount()
    // answers 0.
    if (!m_badge && count >= 1 && parentWidget())
        m_badge = new CountBadge(*this);
    if (m_badge)
        m_badge->setCount(count);
}

int GlassButtonWithBadge::badgeCount() const { return m_badge ? m_badge->count() : 0; }

double GlassButtonWithBadge::expandedWidth() const {
    // Measures the base title, so the width stays the same while the title is taken away.
    return HoverableGlassButton::fittingWidth(m_button->font(), m_baseTitle);
}

void GlassButtonWithBadge::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    m_button->setGeometry(rect());
}

bool GlassButtonWithBadge::event(QEvent *event) {
    // The base class goes first: it calls resizeEvent, so the button has its new geometry before
    // the badge follows.
    const bool handled = QWidget::event(event);
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
        if (m_badge)
            m_badge->follow();
        break;
    default:
        break;
    }
    return handled;
}

} // namespace tarvel
