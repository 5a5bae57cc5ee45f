#pragma once

#include <QObject>

namespace tarvel {

// Tells when a descriptor can be read or written, as QSocketNotifier does, for a thread that watches
// thousands of descriptors at once (a server's connections). The thread's event dispatcher keeps its
// descriptors in a list it walks to add or remove one and polls them all on every pass, so each connection
// made and let go costs in proportion to all those held, and a pass lasts as long as the work of every
// descriptor ready in it. These notifiers are watched instead through one epoll set per thread, itself one
// descriptor of the dispatcher's: adding or removing a descriptor costs the same however many are watched,
// and each wake-up handles at most a few dozen ready descriptors, those ready longest first, so the thread's
// other work (queued calls, timers) comes between them rather than after them all.
//
// One notifier per descriptor, for both directions; it closes the descriptor it watches (closeDescriptor()),
// so the epoll set always lets go of a descriptor before its number can be used again. Lives on the thread it
// was made on, and is not moved to another.
class DescriptorNotifier final : public QObject {
    Q_OBJECT

public:
    // Watches nothing until told.
    explicit DescriptorNotifier(int descriptor, QObject *parent = nullptr);
    // Stops watching; the descriptor stays open, for whoever it is handed over to.
    ~DescriptorNotifier() override;

    int descriptor() const { return m_descriptor; }
    // What to tell of: that the descriptor can be read (or has ended or failed), that it can be written.
    void setWatched(bool read, bool write);
    bool isWatchedForReading() const { return m_read; }

    // Takes the descriptor out of the thread's epoll set and then closes it; nothing is watched afterwards.
    // In this order only: the set watches the socket, not its number, and removing a number already closed
    // fails, so while another copy of the socket lives (a child process holds one between its fork and its
    // exec) it would stay in the set, reporting under a number the next descriptor opened may take.
    void closeDescriptor();

signals:
    // Emitted again while it still can.
    void readable();
    void writable();

private:
    class ThreadSet;

    ThreadSet *m_set;
    int m_descriptor;
    bool m_read = false;
    bool m_write = false;
};

} // namespace tarvel
