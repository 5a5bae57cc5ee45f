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
// At most one enabled notifier per descriptor and type; an enabled one is disabled before its descriptor is
// closed. Lives on the thread it was made on, and is not moved to another.
class DescriptorNotifier final : public QObject {
    Q_OBJECT

public:
    enum class Type { read, write };

    // Enabled from the start.
    DescriptorNotifier(int descriptor, Type type, QObject *parent = nullptr);
    ~DescriptorNotifier() override;

    void setEnabled(bool enabled);
    bool isEnabled() const { return m_enabled; }

signals:
    // The descriptor can be read (or has ended or failed), or written, as its type asks; emitted again
    // while it still can.
    void activated();

private:
    class ThreadSet;

    ThreadSet *m_set;
    int m_descriptor;
    Type m_type;
    bool m_enabled = false;
};

} // namespace tarvel
