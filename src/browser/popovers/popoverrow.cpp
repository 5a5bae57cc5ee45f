/*
 * Paints one popover row (mark, text, checkmark) and turns mouse clicks and key presses into the
 * same clicked() signal. The setters and event handlers only store state and ask for a repaint;
 * paintEvent() works out the whole look from that state. Hover tints the background, while a
 * highlight or keyboard focus draws a ring, and isInteractive() gates both as well as the clicks.
 * A plain divider line for popovers is drawn here too.
 */
#include "browser/popovers/popoverrow.h"

#include "design/controlkeys.h"
#include "design/controlpainting.h"
#include "design/fonts.h"
#include "design/iconlibrary.h"
#include "design/keyboardfocusring.h"
#include "design/tokencolors.h"

#include <QEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace tarvel {

namespace {

constexpr int sideInset = 10;
constexpr int markGap = 6;
constexpr int checkmarkSide = 12;
constexpr int checkmarkGap = 4;
constexpr double backgroundRadius = 8;

QFont rowFont() { return fonts::token(QStringLiteral("font-size.xs"), 12); }

// Also serves as the mark's height, except for the colour bar. The return after the switch covers
// a value outside the enum.
int markWidth(PopoverRowMark::Kind kind) {
    switch (kind) {
    case PopoverRowMark::Kind::none:
        return 0;
    case PopoverRowMark::Kind::icon:
        return 14;
    case PopoverRowMark::Kind::colorBar:
        return 2;
    case PopoverRowMark::Kind::colorDot:
    case PopoverRowMark::Kind::grayscaleDot:
        return 12;
    }
    return 0;
}

} // namespace

PopoverRow::PopoverRow(QWidget *parent)
    : PopoverRow(QString(), PopoverRowMark::none(), parent) {}

PopoverRow::PopoverRow(const QString &text, const PopoverRowMark &mark, QWidget *parent)
    : QWidget(parent)
    , m_text(text)
    , m_mark(mark)
    , m_focusRing(new KeyboardFocusRing(this)) {
    setFixedHeight(rowHeight);
    setMouseTracking(true);
    // Tab focus without click focus: PopoverFrame can count the row among its keyboard stops, but
    // a mouse press does not give the row itself the focus.
    setFocusPolicy(Qt::TabFocus);
}

void PopoverRow::setText(const QString &text) {
    if (m_text == text)
        return;
    m_text = text;
    update();
}

// Repaints without comparing first. A new kind of mark can also move the text, since textRect()
// depends on it.
void PopoverRow::setMark(const PopoverRowMark &mark) {
    m_mark = mark;
    update();
}

void PopoverRow::setChecked(bool checked) {
    if (m_checked == checked)
        return;
    m_checked = checked;
    update();
}

void PopoverRow::setLook(Look look) {
    if (m_look == look)
        return;
    m_look = look;
    update();
}

void PopoverRow::setHighlighted(bool highlighted) {
    if (m_highlighted == highlighted)
        return;
    m_highlighted = highlighted;
    update();
}

bool PopoverRow::showsHighlight() const { return isInteractive() && m_hovered; }

// The ring has two sources: a highlight set from outside through setHighlighted(), which needs no
// focus on the row, and the row's own KeyboardFocusRing.
bool PopoverRow::showsFocusRing() const {
    return isInteractive() && (m_highlighted || m_focusRing->isShown());
}

QRect PopoverRow::textRect() const {
    const int markSpace = m_mark.kind == PopoverRowMark::Kind::none ? 0 : markWidth(m_mark.kind) + markGap;
    const int left = sideInset + markSpace;
    // Room for the checkmark is kept even while the row is unchecked, so toggling it never shifts
    // the text or changes where it is cut. In a row 200 wide with an icon, the text runs from 10 +
    // 14 + 6 = 30 to 200 - 26 = 174.
    const int right = width() - sideInset - checkmarkSide - checkmarkGap;
    return {left, 0, std::max(0, right - left), height()};
}

DynamicColor PopoverRow::textColor() const {
    // Tested before the accent look, so a disabled accent row gets the muted colour too.
    if (!isEnabled() || m_look == Look::placeholder)
        return colors::contentMuted();
    return m_look == Look::accent ? colors::contentOnAccentStrong() : colors::contentStrong();
}

void PopoverRow::paintMark(QPainter &painter, const QRectF &box) const {
    switch (m_mark.kind) {
    case PopoverRowMark::Kind::none:
        return;
    case PopoverRowMark::Kind::icon:
        // Without an icon of that name nothing is drawn, but the text keeps its indent because
        // textRect() goes by the kind alone.
        if (const auto icon = IconLibrary::shared().templateIcon(m_mark.iconName))
            IconLibrary::shared().paint(painter, box, *icon, textColor().resolve());
        return;
    case PopoverRowMark::Kind::colorBar: {
        QPainterPath path;
        path.addRoundedRect(box, 1, 1);
        painter.fillPath(path, m_mark.color.resolve());
        return;
    }
    case PopoverRowMark::Kind::colorDot:
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_mark.color.resolve());
        painter.drawEllipse(box);
        return;
    case PopoverRowMark::Kind::grayscaleDot: {
        QLinearGradient gradient(box.topLeft(), box.bottomRight());
        gradient.setColorAt(0, QColor::fromRgbF(0.2f, 0.2f, 0.2f));
        gradient.setColorAt(0.5, QColor::fromRgbF(0.5f, 0.5f, 0.5f));
        gradient.setColorAt(1, QColor::fromRgbF(0.8f, 0.8f, 0.8f));
        painter.setPen(Qt::NoPen);
        painter.setBrush(gradient);
        painter.drawEllipse(box);
        return;
    }
    }
}

void PopoverRow::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    // An accent row is always filled and hover only changes its colour. Any other row is filled on
    // hover alone; otherwise what lies behind it shows through.
    std::optional<DynamicColor> fill;
    if (m_look == Look::accent)
        fill = showsHighlight() ? colors::actionsPrimaryHover() : colors::actionsPrimaryDefault();
    else if (showsHighlight())
        fill = colors::surfaceInteractiveHover();
    if (fill) {
        QPainterPath background;
        background.addRoundedRect(QRectF(rect()), backgroundRadius, backgroundRadius);
        painter.fillPath(background, fill->resolve());
    }

    const double middle = height() / 2.0;
    const int markSide = markWidth(m_mark.kind);
    // The bar is 2 wide and 12 high; the other marks are square. Centred in a height of 28, for
    // example, a bar spans 8 to 20 and an icon 7 to 21.
    const double markHeight = m_mark.kind == PopoverRowMark::Kind::colorBar ? 12 : markSide;
    paintMark(painter, QRectF(sideInset, middle - markHeight / 2, markSide, markHeight));

    const QRect textBox = textRect();
    painter.setFont(rowFont());
    painter.setPen(textColor().resolve());
    const QString shown = painter.fontMetrics().elidedText(m_text, Qt::ElideRight, textBox.width());
    painter.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, shown);

    if (m_checked) {
        const QRectF box(width() - sideInset - checkmarkSide, middle - checkmarkSide / 2.0, checkmarkSide,
                         checkmarkSide);
        if (const auto icon = IconLibrary::shared().templateIcon(QStringLiteral("checkmark")))
            IconLibrary::shared().paint(painter, box, *icon, textColor().resolve());
    }
    // Drawn last, so that the background fill cannot cover it.
    if (showsFocusRing())
        painting::focusRing(painter, QRectF(rect()), backgroundRadius);
}

void PopoverRow::setHovered(bool hovered) {
    if (m_hovered == hovered)
        return;
    m_hovered = hovered;
    update();
}

void PopoverRow::enterEvent(QEnterEvent *) { setHovered(true); }

// Leaving also drops the press, so a release that comes after it emits nothing.
void PopoverRow::leaveEvent(QEvent *) {
    setHovered(false);
    m_pressed = false;
}

// Only a left press on an interactive row arms a click, but every press is accepted so that it
// does not travel on to the parent widget.
void PopoverRow::mousePressEvent(QMouseEvent *event) {
    m_pressed = event->button() == Qt::LeftButton && isInteractive();
    event->accept();
}

void PopoverRow::mouseReleaseEvent(QMouseEvent *event) {
    // A click needs a left press that is still armed and a release inside the row. The press is
    // cleared before clicked() goes out, so a slot that hides or changes the row meets no stale
    // press.
    const bool click = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    event->accept();
    // Asked again because the row may have stopped being interactive between press and release.
    if (click && isInteractive())
        emit clicked();
}

void PopoverRow::changeEvent(QEvent *event) {
    // textColor() depends on the enabled state, so the row has to be painted again.
    if (event->type() == QEvent::EnabledChange)
        update();
    QWidget::changeEvent(event);
}

void PopoverRow::keyPressEvent(QKeyEvent *event) {
    // Other keys, and presses on a row that is not interactive, go to the base class, which
    // ignores them so that they can reach the parent.
    if (!isPressKey(*event) || !isInteractive()) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    // Repeats of a held key are swallowed: holding it down clicks once.
    if (!event->isAutoRepeat())
        emit clicked();
}

void PopoverRow::hideEvent(QHideEvent *) {
    // A popover that closes under the pointer gets no leave event; it opens again without a highlight.
    m_hovered = false;
    // A press cut off by hiding must not become a click once the row is shown again. The highlight
    // is left as it is, since setHighlighted() governs it.
    m_pressed = false;
}

// The parent, when given, owns the row; the caller still has to connect clicked().
PopoverRow *makeClearFilterRow(QWidget *parent) {
    return new PopoverRow(QStringLiteral("Clear Filter"), PopoverRowMark::icon(QStringLiteral("xmark")), parent);
}

PopoverDivider::PopoverDivider(int height, QWidget *parent)
    : QWidget(parent) {
    setFixedHeight(height);
}

void PopoverDivider::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    // Integer division places the line: a height of 9 puts it at y 4 with 4 pixels on either side,
    // while a height of 8 leaves 4 above and 3 below.
    painter.fillRect(QRect(0, height() / 2, width(), 1), colors::borderInteractiveDefault().resolve());
}

} // namespace tarvel
