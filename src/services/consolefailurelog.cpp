#include "services/consolefailurelog.h"

#include "platform/console.h"
#include "platform/threadhandoff.h"
#include "services/filelogger.h"

namespace tarvel {

ConsoleFailureLog::ConsoleFailureLog(FileLogger &logger, QObject *parent)
    : QObject(parent)
    , m_logger(logger) {
    // The console calls the listener under its lock, and no longer once it has been replaced: this object is
    // alive whenever it is called. A line posted then and not yet written goes with the object.
    Console::setFailureListener([this](const QString &line) {
        invokeQueued(this, [this, line] { write(line); });
    });
}

ConsoleFailureLog::~ConsoleFailureLog() {
    Console::setFailureListener({});
}

void ConsoleFailureLog::write(const QString &line) {
    const bool error = line.startsWith(QChar(0x274C));
    m_logger.log(error ? QStringLiteral("ERROR") : QStringLiteral("WARN"), QLatin1String(category), line);
}

} // namespace tarvel
