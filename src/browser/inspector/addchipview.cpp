/*
 * Draws an add icon over the chip background it inherits and turns mouse and keyboard presses into
 * one clicked signal. The mouse acts on release, the keyboard on the first key press. Hover state
 * comes from the base class, whose repaint also switches the icon.
 */
#include "browser/inspector/addchipview.h"

#include "design/appearance.h"
#include "design/controlkeys.h"
#include "design/iconlibrary.h"
#include "design/keyboardfocusring.h"
#include "design/tokencolors.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace tarvel {

AddChipView::AddChipView(QWidget *parent)
    : ChipView(parent)
    , m_focusRing(new KeyboardFocusRing(this)) {
    setFixedSize(side, side);
    // Tab can focus the chip, but a mouse click doesn't take the focus from where it is.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setToolTip(tr("Add"));
}

QString AddChipView::iconName() const {
    const IconTheme theme = Appearance::shared().isDark() ? IconTheme::dark : IconTheme::light;
    return stateIconName(theme, QStringLiteral("add"), isHovered() ? IconState::hover : IconState::defaultState);
}

void AddChipView::paintEvent(QPaintEvent *event) {
    ChipView::paintEvent(event);
    QPainter painter(this);
    // Centred: (26 - 14) / 2 leaves 6 on each side.
    const QRectF box((width() - iconSide) / 2.0, (height() - iconSide) / 2.0, iconSide, iconSide);
    // The state-aware icon carries its own colour; the plain "plus" template stands in, tinted, without it.
    if (const std::optional<Icon> icon = IconLibrary::shared().stateIcon(iconName())) {
        IconLibrary::shared().paint(painter, box, *icon, QColor());
    } else if (const std::optional<Icon> plus = IconLibrary::shared().templateIcon(QStringLiteral("plus"))) {
        const DynamicColor tint = isHovered() ? colors::contentStrong() : colors::contentSubtle();
        IconLibrary::shared().paint(painter, box, *plus, tint.resolve());
    }
    m_focusRing->paint(painter, rect(), cornerRadius);
}

// Accepting the left press makes this widget receive the matching release; other buttons are
// passed on to the parent.
void AddChipView::mousePressEvent(QMouseEvent *event) { event->setAccepted(event->button() == Qt::LeftButton); }

void AddChipView::mouseReleaseEvent(QMouseEvent *event) {
    // The release arrives here even when the pointer has left the chip, so dragging off before
    // letting go cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

void AddChipView::keyPressEvent(QKeyEvent *event) {
    if (!isPressKey(*event)) {
        ChipView::keyPressEvent(event);
        return;
    }
    event->accept();
    // Repeats from a held key are accepted but not signalled, so holding it down asks for one
    // picker, not a series.
    if (!event->isAutoRepeat())
        emit clicked();
}

} // namespace tarvel
