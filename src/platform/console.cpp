#include "platform/console.h"

#include "platform/consolecapture.h"

#include <QList>

#include <cstdio>
#include <mutex>

namespace tarvel {

namespace {

// One lock for writing and for the captures, so that lines from several threads neither interleave
// on standard output nor race with a capture being read or destroyed.
std::mutex &consoleMutex() {
    static std::mutex mutex;
    return mutex;
}

QList<ConsoleCapture *> &activeCaptures() {
    static QList<ConsoleCapture *> captures;
    return captures;
}

std::function<void(const QString &)> &failureListener() {
    static std::function<void(const QString &)> listener;
    return listener;
}

} // namespace

void Console::print(const QString &line) {
    const QByteArray text = line.toUtf8() + '\n';
    const std::lock_guard locker(consoleMutex());
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    std::fflush(stdout);
    for (ConsoleCapture *capture : std::as_const(activeCaptures()))
        capture->m_lines.append(line);
    // Under the lock, so that a listener being replaced is not called any more once the replacement returns;
    // a listener therefore never prints.
    if (failureListener() && reportsFailure(line))
        failureListener()(line);
}

bool Console::reportsFailure(const QString &line) {
    // "⚠" with or without its emoji selector, and "❌".
    return line.startsWith(QChar(0x26A0)) || line.startsWith(QChar(0x274C));
}

void Console::setFailureListener(std::function<void(const QString &line)> listener) {
    const std::lock_guard locker(consoleMutex());
    failureListener() = std::move(listener);
}

void Console::attach(ConsoleCapture *capture) {
    const std::lock_guard locker(consoleMutex());
    activeCaptures().append(capture);
}

void Console::detach(ConsoleCapture *capture) {
    const std::lock_guard locker(consoleMutex());
    activeCaptures().removeOne(capture);
}

QStringList Console::linesOf(const ConsoleCapture *capture) {
    const std::lock_guard locker(consoleMutex());
    return capture->m_lines;
}

void Console::clear(ConsoleCapture *capture) {
    const std::lock_guard locker(consoleMutex());
    capture->m_lines.clear();
}

} // namespace tarvel
