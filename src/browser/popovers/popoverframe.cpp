#include "browser/popovers/popoverframe.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

namespace tarvel {

PopoverFrame::PopoverFrame(DropdownPanel::Elevation elevation, DropdownTopCorrection topCorrection,
                           QObject *parent)
    : QObject(parent)
    , m_panel(new DropdownPanel(elevation))
    , m_topCorrection(topCorrection) {
    m_panel->hide();
}

PopoverFrame::~PopoverFrame() {
    qApp->removeEventFilter(this);
    delete m_panel.data();
}

void PopoverFrame::setBodyHeight(int height) {
    if (!m_panel)
        return;
    m_panel->setBodyHeight(height);
    if (m_shown)
        place();
}

void PopoverFrame::present(QWidget *anchor, DropdownEdge edge) {
    if (!anchor || !m_panel)
        return;
    QWidget *window = anchor->window();
    m_anchor = anchor;
    m_edge = edge;
    m_anchorRect = QRect(anchor->mapTo(window, QPoint(0, 0)), anchor->size());
    if (m_panel->parentWidget() != window)
        m_panel->setParent(window);
    place();
    m_panel->show();
    m_panel->raise();
    if (m_initialFocus)
        m_initialFocus->setFocus(Qt::PopupFocusReason);
    if (!m_shown) {
        m_shown = true;
        qApp->installEventFilter(this);
    }
}

void PopoverFrame::dismiss() {
    if (!m_shown)
        return;
    m_shown = false;
    qApp->removeEventFilter(this);
    if (m_panel) {
        m_panel->hide();
        // Out of the window while closed, so the window never deletes what the popover still holds.
        m_panel->setParent(nullptr);
    }
    emit dismissed();
}

void PopoverFrame::place() {
    QWidget *window = m_panel ? m_panel->parentWidget() : nullptr;
    if (!window)
        return;
    const QSize body(DropdownPanel::bodyWidth, m_panel->bodyHeight());
    m_panel->setBodyGeometry(dropdownBodyRect(m_anchorRect, body, m_edge, window->rect(), m_topCorrection));
}

bool PopoverFrame::isInsidePanel(const QWidget *widget) const {
    return m_panel && (widget == m_panel || m_panel->isAncestorOf(widget));
}

bool PopoverFrame::isOnAnchor(const QWidget *widget) const {
    return m_anchor && (widget == m_anchor || m_anchor->isAncestorOf(widget));
}

bool PopoverFrame::eventFilter(QObject *watched, QEvent *event) {
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // Esc belongs to the popover while it is open, not to a shortcut of the window below.
        if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            event->accept();
            return true;
        }
        return false;
    case QEvent::KeyPress:
        if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            dismiss();
            return true;
        }
        return false;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        // A press reaches the window first and then its widget: the widget decides.
        if (!watched->isWidgetType())
            return false;
        const auto *widget = static_cast<QWidget *>(watched);
        if (isInsidePanel(widget))
            return false;
        const bool onAnchor = isOnAnchor(widget);
        dismiss();
        return onAnchor;
    }
    case QEvent::Resize:
        if (m_panel && watched == m_panel->parentWidget())
            place();
        return false;
    default:
        return false;
    }
}

} // namespace tarvel
