/*
 * Gives existing widgets more keys through event filters, without subclassing them. Each filter is
 * a child of the widget it watches and is deleted with it, so the callers keep nothing. A press it
 * handles never reaches the widget; the others pass on. For the arrows each member has its own
 * filter with the whole list, and the target is found by list order or by position on the screen.
 */
#include "design/controlkeys.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <cstdlib>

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
        // Return with Shift, Ctrl or Alt passes on. The keypad bit is masked out because keypad
        // Enter carries it.
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier ||
            !m_button->isEnabled())
            return QObject::eventFilter(watched, event);
        // A held key clicks once, but its repeats are swallowed too.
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
        auto *from = static_cast<QWidget *>(watched);
        QWidget *to = nullptr;
        bool forward = true;
        switch (static_cast<QKeyEvent *>(event)->key()) {
        case Qt::Key_Left:
            to = along(from, -1);
            forward = false;
            break;
        case Qt::Key_Right:
            to = along(from, 1);
            break;
        case Qt::Key_Up:
            to = spansLines() ? across(from, -1) : along(from, -1);
            forward = false;
            break;
        case Qt::Key_Down:
            to = spansLines() ? across(from, 1) : along(from, 1);
            break;
        default:
            return QObject::eventFilter(watched, event);
        }
        // A Tab reason marks the move as one made by keyboard. Past the last choice `to` is null:
        // the focus stays and the key is still swallowed.
        if (to)
            to->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }

private:
    // Where a member's middle lies on the screen.
    static QPoint middle(const QWidget &member) { return member.mapToGlobal(member.rect().center()); }
    // The middles must differ by less than half the smaller height: for heights of 20 and 28, 9
    // apart is one line and 10 apart is two.
    static bool sameLine(const QWidget &a, const QWidget &b) {
        return std::abs(middle(a).y() - middle(b).y()) < std::max(1, std::min(a.height(), b.height()) / 2);
    }

    // The member `step` places on in reading order.
    QWidget *along(QWidget *from, int step) const {
        // There is no wrapping round: of four members, Right on index 3 gives 4 and so no target.
        const qsizetype next = m_members.indexOf(from) + step;
        return next >= 0 && next < m_members.size() ? m_members[next].data() : nullptr;
    }
    // Whether the members lie in more than one line, as a grid or a column of choices: Up and Down then
    // move between the lines, not along the reading order.
    bool spansLines() const {
        const QWidget *first = m_members.value(0);
        return std::any_of(m_members.cbegin(), m_members.cend(), [first](const QPointer<QWidget> &member) {
            return first && member && !sameLine(*first, *member);
        });
    }
    // The member in the nearest line above (`direction` −1) or below (+1) `from`, the nearest across in it.
    QWidget *across(QWidget *from, int direction) const {
        QWidget *best = nullptr;
        const QPoint origin = middle(*from);
        // Pairs compare the vertical part first: going down from (50, 50), (90, 80) beats (50,
        // 110) since 30 < 60. The horizontal part decides only between equal heights.
        const auto distance = [origin](const QWidget &member) {
            const QPoint offset = middle(member) - origin;
            return std::pair(std::abs(offset.y()), std::abs(offset.x()));
        };
        for (const QPointer<QWidget> &member : m_members) {
            // The product is negative on the wrong side: going up, a member 30 below gives 30 ×
            // −1.
            if (!member || !member->isVisible() || sameLine(*from, *member) ||
                (middle(*member).y() - origin.y()) * direction < 0)
                continue;
            if (!best || distance(*member) < distance(*best))
                best = member;
        }
        return best;
    }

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
