#include "platform/terminationsignals.h"

#include "platform/softassert.h"

#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tarvel {

namespace {

constexpr std::array<int, 3> caughtSignals{SIGTERM, SIGINT, SIGHUP};

// The writing end for the handler; a signal handler can reach no object.
volatile sig_atomic_t handlerSocket = -1;
std::array<struct sigaction, caughtSignals.size()> previousActions{};

void writeSignalNumber(int signalNumber) {
    const int savedErrno = errno; // the interrupted code may be about to read errno
    const auto byte = static_cast<unsigned char>(signalNumber);
    // Non-blocking: when the pair is full, signals are already waiting to be read, and one is enough.
    [[maybe_unused]] const ssize_t written = ::write(handlerSocket, &byte, 1);
    errno = savedErrno;
}

} // namespace

TerminationSignals::TerminationSignals(QObject *parent)
    : QObject(parent) {
    TARVEL_ASSERT(handlerSocket == -1, return);
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, m_sockets) != 0) {
        // Out of descriptors: the signals keep their default action and end the process as before.
        qWarning("Termination signals stay uncaught: no socket pair (%s)", strerror(errno));
        return;
    }
    handlerSocket = m_sockets[0];
    m_notifier = new QSocketNotifier(m_sockets[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::readPending);

    struct sigaction action {};
    action.sa_handler = writeSignalNumber;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART; // system calls the signal interrupts go on
    for (std::size_t i = 0; i < caughtSignals.size(); ++i) {
        ::sigaction(caughtSignals[i], &action, &previousActions[i]);
        // A signal ignored when we start stays ignored: `nohup tarvel` asks to outlive its terminal.
        if (previousActions[i].sa_handler == SIG_IGN)
            ::sigaction(caughtSignals[i], &previousActions[i], nullptr);
    }
}

TerminationSignals::~TerminationSignals() {
    if (m_notifier == nullptr)
        return;
    for (std::size_t i = 0; i < caughtSignals.size(); ++i)
        ::sigaction(caughtSignals[i], &previousActions[i], nullptr);
    handlerSocket = -1;
    delete m_notifier;
    ::close(m_sockets[0]);
    ::close(m_sockets[1]);
}

void TerminationSignals::readPending() {
    unsigned char byte = 0;
    while (::read(m_sockets[1], &byte, 1) == 1)
        emit received(byte);
}

} // namespace tarvel
