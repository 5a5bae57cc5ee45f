// The program `tarvel` itself, its own main and application, with a hand on its window, for the test that
// quits it just after a video's cell is clicked: once the reopened library shows a video's cell, the
// pointer goes to the cell and clicks it, as the user does, and rests there, where the grid's hover scrub
// starts a playback. As soon as that playback has begun to make its player on its thread, Quit is pressed
// with its menu shortcut. It says on stdout "clicked", then "quitting"; how the process ends is the
// program's own.
#include "browser/grid/assetthumbnailview.h"
#include "shell/mainwindow.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QTimer>

#include <cstdio>

using namespace tarvel;

namespace {

void say(const char *line) {
    std::puts(line);
    std::fflush(stdout);
}

// Whether a thread of this process carries `name`, as the system shows it.
bool threadRuns(const QByteArray &name) {
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == name)
            return true;
    }
    return false;
}

MainWindow *shownWindow() {
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *window = qobject_cast<MainWindow *>(widget); window && window->isVisible())
            return window;
    }
    return nullptr;
}

AssetThumbnailView *shownVideoCell(MainWindow &window) {
    for (AssetThumbnailView *cell : window.findChildren<AssetThumbnailView *>()) {
        if (cell->isVisible() && !cell->rect().isEmpty() && cell->asset() && cell->asset()->fileType == FileType::video)
            return cell;
    }
    return nullptr;
}

// Looks at the window until each step can be taken.
class Hand final : public QObject {
public:
    explicit Hand(QObject *parent)
        : QObject(parent) {
        connect(&m_look, &QTimer::timeout, this, &Hand::look);
        m_look.start(10);
    }

private:
    void look() {
        MainWindow *window = shownWindow();
        if (!window)
            return;
        if (!m_clicked) {
            const AssetThumbnailView *cell = shownVideoCell(*window);
            if (!cell)
                return;
            const QPoint point = cell->mapTo(window, cell->rect().center());
            QTest::mouseMove(window->windowHandle(), point);
            QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, point);
            m_clicked = true;
            say("clicked");
            return;
        }
        // The first playback's thread starts the media framework's as it begins to make its player.
        if (!threadRuns("Media framework"))
            return;
        m_look.stop();
        say("quitting");
        QTest::keyClick(window->windowHandle(), Qt::Key_Q, Qt::ControlModifier);
    }

    QTimer m_look;
    bool m_clicked = false;
};

void startHand() { new Hand(QCoreApplication::instance()); }

} // namespace

Q_COREAPP_STARTUP_FUNCTION(startHand)
