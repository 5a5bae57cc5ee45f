#pragma once

#include <QHostAddress>
#include <QTcpServer>

namespace tarvel::test {

// A loopback port nothing listens on right now, for a program the test starts; 0 when none could be had.
inline int freeLoopbackPort() {
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

} // namespace tarvel::test
