#include "design/choicegroupfocus.h"

#include "design/controlkeys.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

#include <algorithm>

namespace tarvel {

ChoiceGroupFocus::ChoiceGroupFocus(const QList<QWidget *> &members)
    : QObject(members.value(0)) {
    for (QWidget *member : members) {
        m_members.append(member);
        member->installEventFilter(this);
    }
    moveFocusWithArrows(members);
    setChosen(nullptr);
}

void ChoiceGroupFocus::setChosen(const QWidget *member) {
    m_chosen = nullptr;
    for (const QPointer<QWidget> &candidate : std::as_const(m_members))
        if (candidate == member)
            m_chosen = candidate;
    if (!m_chosen && !m_members.isEmpty())
        m_chosen = m_members.first();
    // While the focus is in the group, Tab leaves from where it is; the chosen member takes over once it leaves.
    setStop(holdsFocus() ? QApplication::focusWidget() : m_chosen.data());
}

void ChoiceGroupFocus::setStop(const QWidget *stop) {
    for (const QPointer<QWidget> &member : std::as_const(m_members))
        if (member)
            member->setFocusPolicy(member == stop ? Qt::TabFocus : Qt::NoFocus);
}

bool ChoiceGroupFocus::holdsFocus() const {
    const QWidget *focused = QApplication::focusWidget();
    return focused && std::any_of(m_members.cbegin(), m_members.cend(),
                                  [focused](const QPointer<QWidget> &member) { return member == focused; });
}

bool ChoiceGroupFocus::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::FocusIn) {
        // Tab from here must leave the group, not stop at the chosen member further along.
        setStop(static_cast<QWidget *>(watched));
    } else if (event->type() == QEvent::FocusOut) {
        // Qt names the new focus widget before it tells the old one.
        if (!holdsFocus())
            setStop(m_chosen);
    }
    return QObject::eventFilter(watched, event);
}

} // namespace tarvel
