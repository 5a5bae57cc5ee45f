#pragma once

#include <QObject>

#include <deque>

class QSocketNotifier;

namespace tarvel {

// Connections accepted while the capture bridge already serves as many as it may: held unread until a
// place frees, their bytes waiting in the system's buffer, so a burst of captures costs the bridge no
// memory while it waits. Each is watched for its first bytes, and one that has sent something is served
// before those that have sent nothing yet: connections left idle cannot keep a capture waiting behind
// them. What is still held when the queue goes is closed. Lives on the bridge's thread.
class WaitingConnectionQueue final : public QObject {
    Q_OBJECT

public:
    explicit WaitingConnectionQueue(QObject *parent = nullptr);
    ~WaitingConnectionQueue() override;

    qsizetype size() const { return qsizetype(m_waiting.size()); }
    bool isEmpty() const { return m_waiting.empty(); }
    // Whether a held connection has sent bytes, or ended.
    bool hasSpoken() const;

    // Holds an accepted socket.
    void push(qintptr descriptor);
    // Hands over the connection to serve next: the earliest to have spoken, else the earliest held.
    // The queue must not be empty.
    qintptr takeNext();

signals:
    // A held connection sent its first bytes, or ended.
    void spoken();

private:
    struct Waiting {
        qintptr descriptor = -1;
        QSocketNotifier *firstBytes = nullptr; // none once it has spoken
    };

    static void stopWatching(Waiting &waiting);

    std::deque<Waiting> m_waiting; // in order of arrival
};

} // namespace tarvel
