/*
 * Prepares what a crash report needs while the program is still running normally, then writes the
 * report from inside a signal handler. install() fills the shared buffers in `prepared`, runs one
 * backtrace and sets up the alternate stack before it points the fatal signals at
 * handleFatalSignal. On a crash, writeReport builds the file name and body in stack buffers
 * through SafeText, takes the date from civilTime and sends the bytes out with writeAll. The
 * handler then raises the signal again.
 */
#include "platform/crashreporter.h"

#include <QDir>

#include <array>
#include <csignal>
#include <cstring>
#include <ctime>

#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

namespace tarvel {

namespace {

constexpr std::array fatalSignals{SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr int maxFrames = 64;

// What the handler needs, prepared at install; fixed-size, so the handler never allocates.
struct PreparedReport {
    char pathPrefix[4096] = {}; // "<folder>/<applicationName>-"
    char header[1024] = {};     // "<applicationName> crash report\nVersion   : <version>\n"
};

PreparedReport prepared;
std::array<char, 64 * 1024> alternateStack;

// A text built up in a fixed buffer, never past its end.
class SafeText {
public:
    SafeText(char *buffer, size_t size) : m_buffer(buffer), m_size(size) { m_buffer[0] = '\0'; }

    SafeText &add(const char *text) {
        // One byte is kept back for the terminator, so text that does not fit is cut and the
        // buffer stays a valid string.
        while (*text && m_length + 1 < m_size)
            m_buffer[m_length++] = *text++;
        m_buffer[m_length] = '\0';
        return *this;
    }
    // A non-negative number in decimal, at least `width` digits.
    SafeText &add(long long value, int width = 1) {
        char digits[24];
        int count = 0;
        do {
            digits[count++] = char('0' + value % 10);
            value /= 10;
        } while (value > 0 && count < int(sizeof digits));
        // Digits are stored lowest first, so the padding goes on the end: 7 at width 2 is held as
        // 7, 0 and read back as 07.
        while (count < width && count < int(sizeof digits))
            digits[count++] = '0';
        char reversed[2] = {};
        while (count > 0) {
            reversed[0] = digits[--count];
            add(reversed);
        }
        return *this;
    }
    const char *text() const { return m_buffer; }
    size_t length() const { return m_length; }

private:
    char *m_buffer;
    size_t m_size;
    size_t m_length = 0;
};

const char *signalName(int signal) {
    switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGILL: return "SIGILL";
    case SIGFPE: return "SIGFPE";
    case SIGABRT: return "SIGABRT";
    default: return "signal";
    }
}

// The calendar date and time of seconds since 1970 in UTC, by arithmetic alone (gmtime may lock).
struct CivilTime {
    long long year;
    int month, day, hour, minute, second;
};

CivilTime civilTime(long long seconds) {
    // Rounds down where plain division would round towards zero: -1 second gives day -1 and second
    // 86399 of that day.
    const long long days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
    const long long secondOfDay = seconds - days * 86400;
    // Days to year, month and day in the proleptic Gregorian calendar, counted in 400-year eras from 0000-03-01.
    const long long shifted = days + 719468;
    const long long era = (shifted >= 0 ? shifted : shifted - 146096) / 146097;
    const long long dayOfEra = shifted - era * 146097;
    // The corrections take out the leap days, so that dividing by 365 gives whole years. For day
    // 0, shifted is 719468, era 4 and dayOfEra 135080, which gives yearOfEra 369 and dayOfYear
    // 306.
    const long long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Months count from March, which puts the leap day last in the year. Day 306 gives monthIndex
    // 10 and so January 1, which belongs to the next calendar year: 369 + 1600 + 1 = 1970.
    const long long monthIndex = (5 * dayOfYear + 2) / 153;
    const int day = int(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    const int month = int(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    return {yearOfEra + era * 400 + (month <= 2), month, day, int(secondOfDay / 3600), int(secondOfDay / 60 % 60),
            int(secondOfDay % 60)};
}

void writeAll(int fd, const char *text, size_t length) {
    while (length > 0) {
        const ssize_t written = ::write(fd, text, length);
        // A short write goes on from where it stopped; an error or a write of nothing gives up, so
        // the handler cannot loop here.
        if (written <= 0)
            return;
        text += written;
        length -= size_t(written);
    }
}

void writeReport(int signal) {
    const CivilTime now = civilTime(static_cast<long long>(::time(nullptr)));
    char pathBuffer[sizeof prepared.pathPrefix + 64];
    SafeText path(pathBuffer, sizeof pathBuffer);
    path.add(prepared.pathPrefix).add(now.year, 4).add("-").add(now.month, 2).add("-").add(now.day, 2).add("-");
    path.add(now.hour, 2).add(now.minute, 2).add(now.second, 2).add("-").add(::getpid()).add(".crash");
    const int fd = ::open(path.text(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    char bodyBuffer[512];
    SafeText body(bodyBuffer, sizeof bodyBuffer);
    body.add("Signal    : ").add(signalName(signal)).add(" (").add(signal).add(")\n");
    body.add("Time      : ").add(now.year, 4).add("-").add(now.month, 2).add("-").add(now.day, 2).add("T");
    body.add(now.hour, 2).add(":").add(now.minute, 2).add(":").add(now.second, 2).add("Z\n");
    body.add("Process   : ").add(::getpid()).add("\nBacktrace :\n");
    // The plain facts go out before the stack is walked, so they are already written if the
    // backtrace itself crashes.
    writeAll(fd, prepared.header, std::strlen(prepared.header));
    writeAll(fd, body.text(), body.length());
    void *frames[maxFrames];
    const int count = ::backtrace(frames, maxFrames);
    ::backtrace_symbols_fd(frames, count, fd);
    ::close(fd);
}

// The signal is blocked while its own handler runs, so the one raised here stays pending and takes
// effect when the handler returns.
void handleFatalSignal(int signal) {
    writeReport(signal);
    // SA_RESETHAND has put the default action back: the process ends as it would have without us.
    ::raise(signal);
}

void copyInto(char *target, size_t size, const QByteArray &text) {
    SafeText(target, size).add(text.constData());
}

} // namespace

VoidResult CrashReporter::install(const QString &folder, const QString &applicationName, const QString &version) {
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return VoidResult::failure(QStringLiteral("Could not create the crash report folder ") + folder);
    copyInto(prepared.pathPrefix, sizeof prepared.pathPrefix,
             QDir(folder).filePath(applicationName + QLatin1Char('-')).toLocal8Bit());
    copyInto(prepared.header, sizeof prepared.header,
             (applicationName + QStringLiteral(" crash report\nVersion   : ") + version + QLatin1Char('\n')).toUtf8());

    // The first backtrace loads the unwinder, which allocates; it must not happen first in the handler.
    loadUnwinder();

    stack_t stack{};
    stack.ss_sp = alternateStack.data();
    stack.ss_size = alternateStack.size();
    ::sigaltstack(&stack, nullptr);

    // The handlers are set last, because a signal may arrive as soon as sigaction returns and the
    // handler relies on everything prepared above.
    struct sigaction action{};
    action.sa_handler = handleFatalSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND | SA_ONSTACK;
    for (const int signal : fatalSignals)
        ::sigaction(signal, &action, nullptr);
    return success();
}

void CrashReporter::loadUnwinder() {
    // One frame is enough, since the call is made only for the loading it causes.
    void *frames[1];
    ::backtrace(frames, 1);
}

} // namespace tarvel
