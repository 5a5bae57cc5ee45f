#pragma once

#include <QObject>

class QSocketNotifier;

namespace tarvel {

// Turns the signals that ask the process to end (SIGTERM, sent by a desktop logout or `kill`; SIGINT,
// Ctrl-C in a terminal; SIGHUP, the terminal gone) into a Qt signal on the thread that made this object,
// so the program can end through its own orderly shut-down instead of being killed mid-way.
//
// The signal handler only writes the signal's number into a socket pair; a QSocketNotifier reads it in
// the event loop, where any work is safe. While an object lives the three signals no longer end the
// process by themselves; destroying it restores what was there before. A signal the process ignored
// when the object was made (`nohup`) stays ignored. One object at a time.
class TerminationSignals final : public QObject {
    Q_OBJECT

public:
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;

    TerminationSignals(const TerminationSignals &) = delete;
    TerminationSignals &operator=(const TerminationSignals &) = delete;

signals:
    // One emission per signal delivered, with its number (SIGTERM, SIGINT or SIGHUP).
    void received(int signalNumber);

private:
    void readPending();

    int m_sockets[2] = {-1, -1};
    QSocketNotifier *m_notifier = nullptr;
};

} // namespace tarvel
