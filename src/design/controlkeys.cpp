#include "design/controlkeys.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QList>
#include <QPointer>

namespace tarvel {

bool isPressKey(const QKeyEvent &event) {
    return event.key() == Qt::Key_Space || event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter;
}

namespace {

class ReturnPressesButton final : public QObject {
public:
    explicit ReturnPressesButton(QAbstractButton *button)
        : QObject(button)
        , m_button(button) {
        button->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() != QEvent::KeyPress)
            return QObject::eventFilter(watched, event);
        const auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier ||
            !m_button->isEnabled())
            return QObject::eventFilter(watched, event);
        if (!key->isAutoRepeat())
            m_button->click();
        return true;
    }

private:
    QAbstractButton *m_button;
};

class ArrowsMoveFocus final : public QObject {
public:
    ArrowsMoveFocus(QWidget *member, const QList<QWidget *> &members)
        : QObject(member) {
        for (QWidget *other : members)
            m_members.append(other);
        member->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() != QEvent::KeyPress)
            return QObject::eventFilter(watched, event);
        int step = 0;
        switch (static_cast<QKeyEvent *>(event)->key()) {
        case Qt::Key_Left:
        case Qt::Key_Up:
            step = -1;
            break;
        case Qt::Key_Right:
        case Qt::Key_Down:
            step = 1;
            break;
        default:
            return QObject::eventFilter(watched, event);
        }
        const qsizetype at = m_members.indexOf(static_cast<QWidget *>(watched));
        const qsizetype next = at + step;
        if (next >= 0 && next < m_members.size() && m_members[next])
            m_members[next]->setFocus(step > 0 ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }

private:
    QList<QPointer<QWidget>> m_members;
};

} // namespace

void moveFocusWithArrows(const QList<QWidget *> &members) {
    for (QWidget *member : members)
        new ArrowsMoveFocus(member, members);
}

void pressWithReturn(QAbstractButton *button) {
    new ReturnPressesButton(button);
}

} // namespace tarvel
