#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

namespace tarvel {

// Tells a launch benchmark when the user first sees something: it writes "first paint" to stdout once
// the main window has painted for the first time, then "library shown" once the window has painted after
// start-up resolved the initial library, and closes the window, which quits the program the way a user
// does. The program installs it only when the environment asks for it (TARVEL_REPORT_FIRST_PAINT).
class LaunchProbe final : public QObject {
    Q_OBJECT

public:
    explicit LaunchProbe(QWidget *window, QObject *parent = nullptr);
    ~LaunchProbe() override;

    // Start-up has opened the initial library, or found none.
    void initialLibraryResolved();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void report(const char *line);

    QPointer<QWidget> m_window;
    bool m_painted = false;
    bool m_resolved = false;
    bool m_reportPending = false;
};

} // namespace tarvel
