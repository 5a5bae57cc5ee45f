#include "platform/console.h"

#include "platform/consolecapture.h"

#include <QList>
#include <QMutex>

#include <cstdio>

namespace tarvel {

namespace {

// One lock for writing and for the captures, so that lines from several threads neither interleave
// on standard output nor race with a capture being read or destroyed.
QMutex &consoleMutex() {
    static QMutex mutex;
    return mutex;
}

QList<ConsoleCapture *> &activeCaptures() {
    static QList<ConsoleCapture *> captures;
    return captures;
}

} // namespace

void Console::print(const QString &line) {
    const QByteArray text = line.toUtf8() + '\n';
    const QMutexLocker locker(&consoleMutex());
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    std::fflush(stdout);
    for (ConsoleCapture *capture : std::as_const(activeCaptures()))
        capture->m_lines.append(line);
}

void Console::attach(ConsoleCapture *capture) {
    const QMutexLocker locker(&consoleMutex());
    activeCaptures().append(capture);
}

void Console::detach(ConsoleCapture *capture) {
    const QMutexLocker locker(&consoleMutex());
    activeCaptures().removeOne(capture);
}

QStringList Console::linesOf(const ConsoleCapture *capture) {
    const QMutexLocker locker(&consoleMutex());
    return capture->m_lines;
}

void Console::clear(ConsoleCapture *capture) {
    const QMutexLocker locker(&consoleMutex());
    capture->m_lines.clear();
}

} // namespace tarvel
