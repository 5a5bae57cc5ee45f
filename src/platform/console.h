#pragma once

#include <QString>
#include <QStringList>

namespace tarvel {

class ConsoleCapture;

// Our console lines ("💾 Saved to database: ...") all pass through here on their way to
// standard output, so that tests can collect them with a ConsoleCapture. The application log is a
// separate channel. Safe to call from any thread; each line is written whole.
class Console final {
public:
    Console() = delete;

    static void print(const QString &line);

private:
    friend class ConsoleCapture;
    static void attach(ConsoleCapture *capture);
    static void detach(ConsoleCapture *capture);
    static QStringList linesOf(const ConsoleCapture *capture);
    static void clear(ConsoleCapture *capture);
};

} // namespace tarvel
