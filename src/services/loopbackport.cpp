/*
 * Both functions bind a short-lived QTcpServer whose destructor frees the port again, so another
 * process may take it afterwards.
 */
#include "services/loopbackport.h"

#include <QHostAddress>
#include <QTcpServer>

namespace tarvel {

bool isLoopbackPortFree(int port) {
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, quint16(port));
}

int anyFreeLoopbackPort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

} // namespace tarvel
