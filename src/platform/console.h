#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace tarvel {

class ConsoleCapture;

// Our console lines ("💾 Saved to database: ...") all pass through here on their way to
// standard output, so that tests can collect them with a ConsoleCapture. The application log is a
// separate channel. Safe to call from any thread; each line is written whole.
class Console final {
public:
    Console() = delete;

    static void print(const QString &line);

    // Whether a line reports a failure: it begins with "⚠️" or "❌".
    static bool reportsFailure(const QString &line);
    // Hands each line that reports a failure to `listener` as well, on the thread that printed it, until
    // another listener (or none) takes its place. The application keeps them in its log, which the
    // diagnostics report the user sends holds: on the console alone, they were lost to the report.
    static void setFailureListener(std::function<void(const QString &line)> listener);

private:
    friend class ConsoleCapture;
    static void attach(ConsoleCapture *capture);
    static void detach(ConsoleCapture *capture);
    static QStringList linesOf(const ConsoleCapture *capture);
    static void clear(ConsoleCapture *capture);
};

} // namespace tarvel
