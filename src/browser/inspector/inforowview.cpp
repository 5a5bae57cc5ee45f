/*
 * Draws a label and a right-aligned value in one row and turns the value into a link when it is
 * given a web address. configure stores the value and the filtered address, and m_link then
 * decides colour, focus, tooltip, clicks and menu. Painting, hit tests, the tooltip and the focus
 * ring share valueRect, so what reacts to the pointer is what is drawn. Clicks and keys end in
 * openLink, while the menu's actions call DesktopServices themselves.
 */
#include "browser/inspector/inforowview.h"

#include "browser/grid/desktopservices.h"
#include "design/contextmenukeys.h"
#include "design/controlkeys.h"
#include "design/fonts.h"
#include "design/keyboardfocusring.h"
#include "design/tokencolors.h"

#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTextDocument>
#include <QToolTip>

namespace tarvel {

namespace {

constexpr int focusRingRadius = 4;
// Room kept right of a link's value for the keyboard's ring around it, which is drawn inside the row.
constexpr int linkRingRoom = 5;

} // namespace

InfoRowView::InfoRowView(const QString &label, DesktopServices &desktop, QWidget *parent)
    : QWidget(parent)
    , m_desktop(desktop)
    , m_label(label)
    , m_focusRing(new KeyboardFocusRing(this)) {
    enableContextMenuKeys();
    setFont(fonts::token(QStringLiteral("font-size.xs"), 12));
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void InfoRowView::configure(const QString &value, const std::optional<QUrl> &link) {
    m_value = value;
    m_link = link && DesktopServices::isWebAddress(*link) ? link : std::nullopt;
    // The pointer may rest on the value while the link goes away; without this the hand cursor
    // would stay.
    if (!m_link)
        setLinkHovered(false);
    // A link is a control: Tab reaches it, and Space or Return opens it as a click does.
    setFocusPolicy(m_link ? Qt::TabFocus : Qt::NoFocus);
    update();
}

int InfoRowView::labelWidth() const { return QFontMetrics(font()).horizontalAdvance(m_label); }

int InfoRowView::valueRight() const { return width() - (m_link ? linkRingRoom : 0); }

// The right edge is fixed and the width follows the elided text. A link in a row 200 wide with a
// 50 pixel label ends at 195 and has 195 - 58 = 137 pixels; a 60 pixel value then starts at 135.
QRect InfoRowView::valueRect() const {
    const QFontMetrics metrics(font());
    const int left = labelWidth() + labelGap;
    const int available = std::max(0, valueRight() - left);
    const int shownWidth = std::min(available, metrics.horizontalAdvance(shownValue()));
    return QRect(valueRight() - shownWidth, verticalInset, shownWidth, metrics.height());
}

QString InfoRowView::shownValue() const {
    const int available = std::max(0, valueRight() - labelWidth() - labelGap);
    return QFontMetrics(font()).elidedText(m_value, Qt::ElideRight, available);
}

QSize InfoRowView::sizeHint() const {
    // The last term of the width, width() - valueRight(), is 5 for a link and 0 otherwise, so the
    // hint does not depend on the row's present width.
    const QFontMetrics metrics(font());
    return {labelWidth() + labelGap + metrics.horizontalAdvance(m_value) + (width() - valueRight()),
            metrics.height() + 2 * verticalInset};
}

QSize InfoRowView::minimumSizeHint() const { return {labelWidth(), sizeHint().height()}; }

bool InfoRowView::event(QEvent *event) {
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        QString tip;
        // A link's tip is its address even when the value fits; a plain value has a tip only when
        // it was cut.
        if (valueRect().contains(help->pos()))
            tip = m_link ? m_link->toString() : (shownValue() != m_value ? m_value : QString());
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), Qt::convertFromPlainText(tip), this);
        return true;
    }
    return QWidget::event(event);
}

void InfoRowView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    const QFontMetrics metrics(font());
    const DynamicColor subtle = colors::contentSubtle();
    painter.setPen(subtle.resolve());
    painter.drawText(QRect(0, verticalInset, labelWidth(), metrics.height()), Qt::AlignLeft | Qt::AlignVCenter, m_label);
    QFont valueFont = font();
    valueFont.setUnderline(m_link && m_linkHovered);
    painter.setFont(valueFont);
    painter.setPen((m_link ? colors::accentContentDecorativeStrong() : subtle).resolve());
    painter.drawText(valueRect(), Qt::AlignRight | Qt::AlignVCenter, shownValue());
    // The ring reaches 5 pixels past the value, which for a link ends exactly at the row's right
    // edge because valueRight kept that room free.
    m_focusRing->paint(painter, QRectF(valueRect()).adjusted(-linkRingRoom, -verticalInset, linkRingRoom, verticalInset),
                       focusRingRadius);
}

void InfoRowView::setLinkHovered(bool hovered) {
    if (m_linkHovered == hovered)
        return;
    m_linkHovered = hovered;
    if (hovered)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
    update();
}

void InfoRowView::mouseMoveEvent(QMouseEvent *event) {
    setLinkHovered(m_link && valueRect().contains(event->position().toPoint()));
    QWidget::mouseMoveEvent(event);
}

void InfoRowView::leaveEvent(QEvent *event) {
    setLinkHovered(false);
    QWidget::leaveEvent(event);
}

// An ignored press passes on to the parent, so a press beside the link or on a plain value still
// reaches what holds the row.
void InfoRowView::mousePressEvent(QMouseEvent *event) {
    event->setAccepted(m_link && event->button() == Qt::LeftButton && valueRect().contains(event->position().toPoint()));
}

void InfoRowView::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton && valueRect().contains(event->position().toPoint()))
        openLink();
}

void InfoRowView::keyPressEvent(QKeyEvent *event) {
    if (!m_link || !isPressKey(*event)) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    // Repeats of a held key are accepted but ignored, so holding Return opens the page once.
    if (!event->isAutoRepeat())
        openLink();
}

void InfoRowView::openLink() {
    if (m_link)
        m_desktop.openWebPage(*m_link);
}

QMenu *InfoRowView::makeContextMenu(QWidget *parent) {
    if (!m_link)
        return nullptr;
    auto *menu = new QMenu(parent);
    // The actions hold a copy, so a configure while the menu is open does not change what they
    // open or copy.
    const QUrl link = *m_link;
    connect(menu->addAction(tr("Open Source")), &QAction::triggered, this, [this, link] { m_desktop.openWebPage(link); });
    connect(menu->addAction(tr("Copy Source URL")), &QAction::triggered, this,
            [this, link] { m_desktop.copyText(link.toString()); });
    return menu;
}

void InfoRowView::contextMenuEvent(QContextMenuEvent *event) {
    QMenu *menu = makeContextMenu(this);
    if (!menu) {
        QWidget::contextMenuEvent(event);
        return;
    }
    // The menu is a child of the row; without this, closed menus would pile up until the row goes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    popUpContextMenu(*menu, *event);
}

} // namespace tarvel
