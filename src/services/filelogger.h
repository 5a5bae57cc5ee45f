#pragma once

#include <QString>

#include <source_location>

namespace tarvel {

class Clock;

// The application log: "app.log" in the support folder's "logs", one line per entry,
//   "[INFO] 2026-01-31T09:05:07Z [app] App launched v0.1.0 (42)"
// and the same entry in the system log (Qt's message handler, which goes to the journal or stderr).
// Only launch, termination, the remote configuration, the diagnostics export, a capture bridge that
// cannot start and a video that cannot be played write to it.
//
// The file never grows without bound: a file over 512,000 bytes is moved to "app.prev.log" (replacing
// the one there) when the logger starts, and during a run before the first line written after one took it
// over the limit.
// A failure to create the folder or open the file leaves the file half silent; nothing is reported.
//
// A main-thread object. The application uses shared() over its support folder; tests make their own.
class FileLogger final {
public:
    static constexpr qint64 rotationSize = 512000;

    // Started on first use: rotates, opens and writes the start line.
    static FileLogger &shared();

    // Creates `logsFolder`, rotates a large "app.log", opens it for appending (mode 0644) and writes the
    // start line "=== Session started <time> ===" (category "logger").
    FileLogger(QString logsFolder, const Clock &clock);
    ~FileLogger();
    FileLogger(const FileLogger &) = delete;
    FileLogger &operator=(const FileLogger &) = delete;

    QString logPath() const;
    QString previousLogPath() const;

    // Appends "[level] time [category] message"; level is "INFO", "WARN" or "ERROR".
    void log(const QString &level, const QString &category, const QString &message);

    void info(const QString &message, const QString &category);
    // Warnings and errors carry the caller's file name (no folders) and line: "message (file.cpp:75)".
    void warning(const QString &message, const QString &category,
                 std::source_location location = std::source_location::current());
    void error(const QString &message, const QString &category,
               std::source_location location = std::source_location::current());

    // "file.cpp:75" for a source location.
    static QString locationText(const std::source_location &location);

private:
    void rotateIfNeeded();
    void open();
    void logWithLocation(const QString &level, const QString &message, const QString &category,
                         const std::source_location &location);

    QString m_folder;
    const Clock &m_clock;
    int m_fd = -1;
};

// The shared logger's entries, for callers that are not handed a logger.
void logInfo(const QString &message, const QString &category);
void logWarning(const QString &message, const QString &category,
                std::source_location location = std::source_location::current());
void logError(const QString &message, const QString &category,
              std::source_location location = std::source_location::current());

} // namespace tarvel
