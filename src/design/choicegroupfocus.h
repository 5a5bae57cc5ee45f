#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class QWidget;

namespace tarvel {

// A group of choices, such as a row of colour swatches, that the keyboard treats as one Tab stop, as it
// does a group of radio buttons: Tab and Shift+Tab enter the group at the chosen member and leave it in
// one press, the arrows move the focus within it, and Space or Return picks the member focused. Seventeen
// swatches would otherwise take seventeen presses to pass.
//
// Only one member takes Tab at a time: the one holding the focus while the focus is in the group, else
// the chosen one. The others take the focus from the arrows alone; a click, as on any swatch, leaves it
// where it is. Made as a child of the first member; the owner says which member is chosen whenever the
// choice changes.
class ChoiceGroupFocus final : public QObject {
public:
    explicit ChoiceGroupFocus(const QList<QWidget *> &members);

    // The member Tab enters the group at; the first member when `member` is none of them.
    void setChosen(const QWidget *member);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool holdsFocus() const;
    // Gives Tab to `stop` alone.
    void setStop(const QWidget *stop);

    QList<QPointer<QWidget>> m_members;
    QPointer<QWidget> m_chosen;
};

} // namespace tarvel
