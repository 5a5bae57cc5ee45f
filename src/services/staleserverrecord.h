#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace tarvel {

class Clock;

// The record of the server process we started on one port ("llama-server-<port>.pid" in the support
// folder: the process id and the program's path). A server left behind by an earlier run is stopped
// through it, and only while that process id still runs the recorded program; nothing else listening on
// the port is ever touched.
class StaleServerRecord final {
public:
    StaleServerRecord(QString supportFolder, int port);

    QString filePath() const;
    void write(qint64 pid, const QString &program) const;
    void remove() const;

    // The recorded process id when that process still runs the recorded program (and is not us).
    std::optional<qint64> liveServerPid() const;
    // Stops that process, if there is one: terminate, up to 5 s, then kill. True when one was stopped.
    // The record is removed either way.
    QCoro::Task<bool> stopLiveServer(Clock &clock) const;

private:
    QString m_supportFolder;
    int m_port = 0;
};

} // namespace tarvel
