#pragma once

#include <QObject>

namespace tarvel {

class FileLogger;

// Keeps the console lines that report a failure ("⚠️ Vision: Failed to analyze …", "❌ llama-server
// exited unexpectedly: …") in the application log while it lives, so that the diagnostics report the user
// sends holds them: a day's analysis failures, a capture that failed and a server crash were seen on the
// console only. The lines come from any thread; they reach the logger on the thread that made this object, in
// order.
class ConsoleFailureLog final : public QObject {
    Q_OBJECT

public:
    explicit ConsoleFailureLog(FileLogger &logger, QObject *parent = nullptr);
    ~ConsoleFailureLog() override;

    static constexpr const char *category = "console";

private:
    void write(const QString &line);

    FileLogger &m_logger;
};

} // namespace tarvel
