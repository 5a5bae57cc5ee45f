#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QObject>

#include <deque>
#include <optional>

namespace tarvel {

class Clock;
class DescriptorNotifier;
struct CaptureBridgeBudgets;

// Connections accepted while the capture bridge already serves as many as it may, held until a place
// frees. The first bytes of each are read here, a few kilobytes at most, to tell the clients that speak
// from those that only hold a connection open: a connection has spoken once it has sent a whole request
// header (or as many bytes as are read here, or ended). Those that have spoken are served first, so
// connections left idle, even after sending a few bytes, cannot keep a capture waiting behind them; and
// one that has not spoken gives its place in the queue up to a client still in the system's listen backlog
// by the same deadlines as a served header (CaptureBridgeBudgets: silent for headerGrace, or headerTime
// after its first byte however it trickles).
// The rest of a request stays in the system's buffer until the connection is served, so a burst of
// captures costs the bridge little memory while it waits. What is still held when the queue goes is
// closed. Lives on the bridge's thread.
class WaitingConnectionQueue final : public QObject {
    Q_OBJECT

public:
    // The most bytes read from a held connection.
    static constexpr qsizetype maxFirstBytes = 8 * 1024;

    // A held connection handed over to be served: the bytes read from it so far come first in its stream.
    struct Taken {
        qintptr descriptor = -1;
        QByteArray firstBytes;
        QDateTime firstHeardAt; // when it first sent bytes, by the queue's clock; invalid: not yet
        QDateTime lastHeardAt;  // when it was accepted or last sent bytes
    };

    // `budgets` outlive the queue.
    WaitingConnectionQueue(Clock &clock, const CaptureBridgeBudgets &budgets, QObject *parent = nullptr);
    ~WaitingConnectionQueue() override;

    qsizetype size() const { return qsizetype(m_waiting.size()); }
    bool isEmpty() const { return m_waiting.empty(); }
    // Whether a held connection has spoken.
    bool hasSpoken() const;

    // Holds an accepted socket.
    void push(qintptr descriptor);
    // Hands over the connection to serve next: the earliest to have spoken, else the earliest held.
    // The queue must not be empty.
    Taken takeNext();
    // When the first held connection that has not spoken gives its place up to a client in the backlog;
    // none when every held connection has spoken.
    std::optional<QDateTime> firstYieldsPlaceAt() const;
    // Closes that connection, if any.
    void closeFirstToYield();

signals:
    // A held connection has spoken.
    void spoken();

private:
    struct Waiting {
        DescriptorNotifier *notifier =
            nullptr; // watches the connection while it has not spoken, and closes it
        QByteArray firstBytes;
        QDateTime firstHeardAt;
        QDateTime lastHeardAt;
        bool hasSpoken() const;
    };

    void readFirstBytes(DescriptorNotifier *notifier);
    QDateTime yieldsPlaceAt(const Waiting &waiting) const;
    // Lets go of a held connection, whose descriptor is closed or handed over.
    static void release(Waiting &waiting);

    Clock &m_clock;
    const CaptureBridgeBudgets &m_budgets;
    std::deque<Waiting> m_waiting; // in order of arrival
};

} // namespace tarvel
