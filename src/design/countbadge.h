#pragma once

#include <QPointer>
#include <QWidget>

namespace tarvel {

// The count disc over a control's top trailing corner (a filter in use shows how many of its choices
// are on). It overhangs the control, so it is a sibling laid over it rather than a child, which the
// control would clip; the control calls follow() whenever it moves, resizes, shows or hides.
class CountBadge final : public QWidget {
public:
    static constexpr int side = 16;
    static constexpr int overhang = 4;

    // Lives in `target`'s parent and follows `target`.
    explicit CountBadge(QWidget &target);

    // Below 1 hides the badge; otherwise it shows the number in full.
    void setCount(int count);
    int count() const { return m_count; }
    QString text() const { return m_text; }
    // Moves over the target's corner and shows itself while the target is visible with a count.
    void follow();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<QWidget> m_target;
    int m_count = 0;
    QString m_text;
};

} // namespace tarvel
