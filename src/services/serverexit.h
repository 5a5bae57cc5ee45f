#pragma once

#include <QString>

namespace tarvel {

// How a server process ended: its own exit code, or the signal that ended it.
struct ServerExit {
    qint64 pid = 0;
    bool bySignal = false;
    int status = 0; // the exit code, or the signal number

    QString reasonText() const { return bySignal ? QStringLiteral("signal") : QStringLiteral("exit"); }
    bool operator==(const ServerExit &) const = default;
};

} // namespace tarvel
