#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QObject>
#include <QString>

namespace tarvel {

class DescriptorNotifier;

// One accepted TCP connection, read and written on its descriptor directly, with both directions under
// the owner's control. QTcpSocket closes the whole socket as soon as the peer has finished sending, so a
// request whose sender shut down its sending side could never be answered; here the peer's end of stream
// is only reported, and the reply can still go out. The stream can also shut down its own sending side
// while it goes on reading, which lets a reply reach a peer that is still sending: closing with unread
// bytes would reset the connection and lose the reply.
//
// Event-driven on the thread it lives on, its descriptor watched by DescriptorNotifier: a server's thread may
// hold thousands of streams. It holds nothing of what it reads: each arrival is handed out at
// once from a buffer all streams of the thread share, and while reading is off what arrives waits in the
// system's buffer.
class TcpStream final : public QObject {
    Q_OBJECT

public:
    // Takes over `descriptor`, a connected stream socket; it is closed with the stream.
    explicit TcpStream(qintptr descriptor, QObject *parent = nullptr);
    ~TcpStream() override;

    // On by default.
    void setReading(bool reading);
    // Reads what has arrived already, as the next wake-up would. A stream just made for a connection whose
    // client sent at once then need not wait for the thread's turn over every other descriptor.
    void readArrived();
    // The peer has finished sending (its end of stream was read).
    bool isPeerFinished() const { return m_peerFinished; }
    // Whether bytes have arrived that are not read yet.
    bool hasUnreadBytes() const;
    // The most bytes one arrival hands out, the rest left in the system's buffer until the next; 0 (the
    // default): as many as have come, up to the shared buffer's size.
    void limitArrivals(qsizetype bytes) { m_arrivalLimit = bytes; }

    // Queues bytes; they are written as the peer takes them.
    void write(QByteArrayView bytes);
    // Once everything queued is written, shuts down the sending side (the peer reads the end of the
    // stream) and then reports `writeFinished`.
    void finishWriting();
    // Closes the descriptor at once; nothing more is read or written.
    void close();

signals:
    // Bytes that arrived; only valid during the call, which must not run the thread's event loop.
    void received(QByteArrayView bytes);
    // The peer will send nothing more.
    void peerFinished();
    // Everything queued is written and the sending side is shut down.
    void writeFinished();
    // A receive or send failed (the peer reset the connection, for example); nothing more is read or
    // written.
    void failed(const QString &error);

private:
    void writePending();
    void fail(int error);
    void updateWatch();

    int m_descriptor;
    DescriptorNotifier *m_notifier; // watches and closes m_descriptor
    QByteArray m_pending;        // queued, not yet written
    qsizetype m_pendingSent = 0; // of m_pending, already written
    qsizetype m_arrivalLimit = 0;
    bool m_reading = true;
    bool m_peerFinished = false;
    bool m_finishWriting = false;
    bool m_writeShutDown = false;
    bool m_failed = false;
};

} // namespace tarvel
