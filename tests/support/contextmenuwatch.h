#pragma once

#include <QList>
#include <QObject>
#include <QRect>
#include <QStringList>

namespace tarvel::test {

// What a user saw of a menu that opened: its items (a separator as "-"), the highlighted one, where it lay
// on the screen, and whether Esc closed it.
struct SeenMenu {
    QStringList items;
    QString highlighted;
    QRect geometry;
    bool closedByEscape = false;
};

// Watches every menu that pops up while it lives: reads it once its first item is highlighted (or after a short
// while, when nothing is), then closes it with Esc as a user would, and by itself should Esc leave it open.
// The menus that open from the keyboard in a test are met this way, whether they run their own event loop or
// not.
class ContextMenuWatch final : public QObject {
public:
    ContextMenuWatch();
    ~ContextMenuWatch() override;

    const QList<SeenMenu> &seen() const { return m_seen; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QList<SeenMenu> m_seen;
};

} // namespace tarvel::test
