#include "browser/popovers/popoverframe.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QWindow>

#include <algorithm>

namespace tarvel {

PopoverFrame::PopoverFrame(DropdownPanel::Elevation elevation, DropdownTopCorrection topCorrection,
                           QObject *parent)
    : QObject(parent)
    , m_panel(new DropdownPanel(elevation))
    , m_topCorrection(topCorrection) {
    m_panel->hide();
    // Seen before: "Clear Filter" pressed by key turned itself disabled, Qt handed the keyboard to the
    // toolbar behind the open popover, and the next Space there hid the sidebar.
    m_panel->setFocusChain([this](bool next) { return m_shown && stepKeyboard(next ? 1 : -1); });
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

void PopoverFrame::close(Qt::FocusReason reason, bool returnFocus) {
    if (!m_shown)
        return;
    m_shown = false;
    qApp->removeEventFilter(this);
    // Handed back before the panel hides: a hidden focus widget makes Qt move the keyboard on to a control
    // of its own choosing (the window's first), and the next Tab would start from there.
    if (returnFocus || isInsidePanel(QApplication::focusWidget())) {
        if (QWidget *target = focusReturnTarget())
            target->setFocus(reason);
    }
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
    return m_panel && widget && (widget == m_panel || m_panel->isAncestorOf(widget));
}

namespace {

bool takesTab(const QWidget &widget, const QWidget &within) {
    return (widget.focusPolicy() & Qt::TabFocus) && widget.isEnabled() && widget.isVisibleTo(&within) &&
           !widget.focusProxy();
}

// `widget` when Tab stops on it, else the first control inside it that Tab stops on (a toolbar button's
// glass container holds the button itself).
QWidget *keyboardStopIn(QWidget *widget) {
    if (!widget || takesTab(*widget, *widget->window()))
        return widget;
    for (QWidget *child : widget->findChildren<QWidget *>()) {
        if (takesTab(*child, *widget->window()))
            return child;
    }
    return nullptr;
}

} // namespace

QList<QWidget *> PopoverFrame::keyboardStops() const {
    QList<QWidget *> stops;
    if (!m_panel)
        return stops;
    for (QWidget *child : m_panel->body().findChildren<QWidget *>()) {
        if (takesTab(*child, *m_panel))
            stops.append(child);
    }
    std::stable_sort(stops.begin(), stops.end(), [this](const QWidget *a, const QWidget *b) {
        return readingPlace(*a) < readingPlace(*b);
    });
    return stops;
}

std::pair<int, int> PopoverFrame::readingPlace(const QWidget &widget) const {
    // Top to bottom, then leading to trailing.
    const QPoint at = widget.mapTo(m_panel.data(), QPoint(0, 0));
    return {at.y(), at.x()};
}

bool PopoverFrame::isForPanelWindow(const QObject &receiver) const {
    const QWidget *window = m_panel ? m_panel->window() : nullptr;
    if (!window)
        return false;
    // A key from the windowing system reaches the window first, then the focused widget.
    if (receiver.isWidgetType())
        return static_cast<const QWidget &>(receiver).window() == window;
    return &receiver == window->windowHandle();
}

QWidget *PopoverFrame::focusReturnTarget() const {
    return keyboardStopIn(m_focusReturn ? m_focusReturn() : m_anchor.data());
}

bool PopoverFrame::moveKeyboard(const QKeyEvent &event) {
    if (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    int step = 0;
    switch (event.key()) {
    case Qt::Key_Tab:
    case Qt::Key_Down:
        step = 1;
        break;
    case Qt::Key_Backtab:
    case Qt::Key_Up:
        step = -1;
        break;
    default:
        return false;
    }
    QWidget *focused = QApplication::focusWidget();
    const bool arrow = event.key() == Qt::Key_Up || event.key() == Qt::Key_Down;
    if (arrow && isInsidePanel(focused) && qobject_cast<QLineEdit *>(focused))
        return false;
    stepKeyboard(step);
    return true;
}

bool PopoverFrame::stepKeyboard(int step) {
    const QList<QWidget *> stops = keyboardStops();
    if (stops.isEmpty())
        return false;
    QWidget *focused = QApplication::focusWidget();
    const qsizetype count = stops.size();
    qsizetype next = step > 0 ? 0 : count - 1; // from outside: the first, or the last
    if (isInsidePanel(focused)) {
        qsizetype at = stops.indexOf(focused);
        if (at < 0) {
            // A control that is no stop now (disabled under the focus): from its place in reading order.
            const std::pair<int, int> place = readingPlace(*focused);
            at = std::count_if(stops.begin(), stops.end(),
                               [this, place](const QWidget *stop) { return readingPlace(*stop) < place; });
            next = step > 0 ? at % count : (at - 1 + count) % count;
        } else {
            next = (at + step + count) % count;
        }
    }
    stops[next]->setFocus(step > 0 ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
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
    case QEvent::KeyPress: {
        const auto &key = *static_cast<QKeyEvent *>(event);
        if (key.key() == Qt::Key_Escape) {
            close(Qt::ShortcutFocusReason, true);
            return true;
        }
        // A menu open over the window, or another window (a dialog), keeps its own keys.
        if (QApplication::activePopupWidget() || !isForPanelWindow(*watched))
            return false;
        return moveKeyboard(key);
    }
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
