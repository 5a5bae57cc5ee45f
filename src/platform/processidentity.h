#pragma once

#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <optional>

namespace tarvel {

// A process told apart from every later one that takes its id: its id and the moment it started, in the
// kernel's clock ticks since boot. Written into names of things the process leaves in shared places (the
// temporary folder), so that a later launch knows whether their owner still runs.
struct ProcessIdentity {
    qint64 pid = 0;
    quint64 startTime = 0;

    bool operator==(const ProcessIdentity &) const = default;

    // This process.
    static ProcessIdentity current();
    // The identity as `text()` writes it; none for any other text.
    static std::optional<ProcessIdentity> parse(QStringView text);

    // "<pid>.<start time>": digits and one dot, fit for a file name.
    QString text() const;
    // Whether the process still runs: a process that has ended (a zombie too), or whose id another process
    // took since, does not.
    bool isRunning() const;
};

} // namespace tarvel
