#include "support/contextmenuwatch.h"

#include "support/waituntil.h"

#include <QCoreApplication>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QTimer>

namespace tarvel::test {

using namespace std::chrono_literals;

ContextMenuWatch::ContextMenuWatch() { QCoreApplication::instance()->installEventFilter(this); }

ContextMenuWatch::~ContextMenuWatch() { QCoreApplication::instance()->removeEventFilter(this); }

bool ContextMenuWatch::eventFilter(QObject *watched, QEvent *event) {
    auto *menu = qobject_cast<QMenu *>(watched);
    if (event->type() != QEvent::Show || !menu)
        return QObject::eventFilter(watched, event);
    QTimer::singleShot(0, this, [this, menu = QPointer<QMenu>(menu)] {
        // A menu opened by a click highlights nothing; the wait then ends at its bound.
        waitUntil([&menu] { return !menu || menu->activeAction(); }, 3s);
        if (!menu)
            return;
        SeenMenu seen;
        for (const QAction *action : menu->actions())
            seen.items.append(action->isSeparator() ? QStringLiteral("-") : action->text());
        seen.highlighted = menu->activeAction() ? menu->activeAction()->text() : QString();
        seen.geometry = menu->geometry();
        QTest::keyClick(menu, Qt::Key_Escape);
        // A menu that Esc did not close is closed here, so that a test never hangs in the menu's own loop.
        seen.closedByEscape = !menu || !menu->isVisible();
        if (menu && menu->isVisible())
            menu->close();
        m_seen.append(seen);
    });
    return QObject::eventFilter(watched, event);
}

} // namespace tarvel::test
