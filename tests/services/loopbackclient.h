#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>

#include <functional>
#include <vector>

namespace tarvel::test {

// A client of the bridge as another process on this machine would be one: plain blocking calls on a
// loopback socket, made on a thread of its own (runOnThreads) while the test's main thread runs the event
// loop. It can do what QTcpSocket cannot: shut down its sending side and go on reading, and see whether
// the bridge ended the connection cleanly or reset it. Sends and receives give up after ten seconds, so
// a bridge that never answers fails the test instead of hanging it.
class LoopbackClient final {
public:
    explicit LoopbackClient(quint16 port);
    ~LoopbackClient();
    Q_DISABLE_COPY_MOVE(LoopbackClient)

    bool isConnected() const { return m_socket >= 0; }
    // Sends all of `bytes`; false once the bridge takes no more (it reset the connection, or timed out).
    bool send(QByteArrayView bytes);
    // Shuts down the sending side: the bridge reads the end of the stream.
    void finishSending();

    struct Received {
        QByteArray bytes;
        bool endedCleanly = false; // the bridge closed the stream; no reset, no time-out
    };
    // Everything the bridge sends until it ends the connection.
    Received receiveAll();

private:
    int m_socket = -1;
};

// Runs each piece of work on a thread of its own while the event loop runs; returns once all are done.
void runOnThreads(const std::vector<std::function<void()>> &work);

} // namespace tarvel::test
