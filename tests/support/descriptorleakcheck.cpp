#include "support/descriptorleakcheck.h"

#include "support/waituntil.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QRegularExpression>

#include <dirent.h>
#include <linux/netlink.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace tarvel::test {

namespace {

using Holdings = DescriptorLeakCheck::Holdings;
using OpenDescriptor = DescriptorLeakCheck::OpenDescriptor;

// Files that the libraries under the program open on first use and keep while it runs: the first test to
// use them did not leak them.
bool isKeptByTheFramework(const QString &target) {
    static const QList<QRegularExpression> kept{
        // The shared MIME database's cache, mapped by Qt at its first use and kept while the program runs.
        QRegularExpression(QStringLiteral("/mime/mime\\.cache$")),
        // The single-instance lock, held on purpose until the process ends (SingleInstance): released
        // earlier, a second launch could start while this one still writes on its way out.
        QRegularExpression(QStringLiteral("/tarvel[^/]*\\.lock( \\(deleted\\))?$")),
        // The application log, opened by the shared logger at its first line and kept open while the
        // program runs.
        QRegularExpression(QStringLiteral("/Tarvel/logs/app\\.log$")),
        // The sound server's shared memory: GStreamer's sound output connects once and keeps its
        // connection while the program runs.
        QRegularExpression(QStringLiteral("^/memfd:pulseaudio( \\(deleted\\))?$")),
    };
    return std::any_of(kept.cbegin(), kept.cend(),
                       [&](const QRegularExpression &pattern) { return pattern.match(target).hasMatch(); });
}

bool isEventWakeUp(const QString &target) {
    return target == QStringLiteral("anon_inode:[eventfd]");
}

bool isPipe(const QString &target) {
    return target.startsWith(QStringLiteral("pipe:["));
}

// Where a local socket leads: the path its peer listens on; empty for another socket or an unnamed peer.
QByteArray localPeer(int descriptor) {
    sockaddr_un peer{};
    socklen_t length = sizeof peer;
    if (::getpeername(descriptor, reinterpret_cast<sockaddr *>(&peer), &length) != 0 ||
        peer.sun_family != AF_UNIX)
        return {};
    return QByteArray(peer.sun_path, qstrnlen(peer.sun_path, sizeof peer.sun_path));
}

int socketOption(int descriptor, int option) {
    int value = -1;
    socklen_t length = sizeof value;
    return ::getsockopt(descriptor, SOL_SOCKET, option, &value, &length) == 0 ? value : -1;
}

// What GStreamer keeps once its sound output has started (its shared memory shows), whether or not a sound
// server answered: the connection to the server, the local socket pairs and pipes its main loops and buses
// wake up by, and its watch on the kernel's device events; never a network socket, nor a local one to
// another program.
bool isKeptBySoundOutput(int descriptor, const QString &target) {
    if (isPipe(target))
        return true;
    const int domain = socketOption(descriptor, SO_DOMAIN);
    if (domain == AF_NETLINK)
        return socketOption(descriptor, SO_PROTOCOL) == NETLINK_KOBJECT_UEVENT;
    const QByteArray peer = localPeer(descriptor);
    return domain == AF_UNIX && (peer.isEmpty() || peer.endsWith("/pulse/native"));
}

QSet<int> numberedEntries(const QString &folder) {
    QSet<int> numbers;
    for (const QString &name : QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isNumber = false;
        const int number = name.toInt(&isNumber);
        if (isNumber)
            numbers.insert(number);
    }
    return numbers;
}

// The state letter of a process or thread from its "stat" file ("pid (name) state ...", the name holding any
// character): R running or waiting for a core, S asleep, D in the kernel's uninterruptible wait, Z ended;
// empty when it is gone.
QByteArray stateIn(const QString &statFile) {
    QFile stat(statFile);
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    const QByteArray line = stat.readAll();
    return line.mid(line.lastIndexOf(')') + 2, 1);
}

// The processes this one started that still run (a child that ended and was not waited for is not one):
// each thread lists those it started.
QSet<int> runningChildren(const QSet<int> &threads) {
    QSet<int> children;
    for (const int thread : threads) {
        QFile listed(QStringLiteral("/proc/self/task/%1/children").arg(thread));
        if (!listed.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &number : listed.readAll().simplified().split(' ')) {
            if (number.isEmpty())
                continue;
            const QByteArray state =
                stateIn(QStringLiteral("/proc/%1/stat").arg(QString::fromLatin1(number)));
            if (!state.isEmpty() && state != "Z")
                children.insert(number.toInt());
        }
    }
    return children;
}

// The threads, but the looking one, that run or wait for a core, or wait in the kernel: any of them may be
// one that a pool has just started and that has not made its event dispatcher yet, or the thread that starts
// it. A thread asleep is not starting (the thread that starts one sleeps only once it has let it go).
QSet<int> busyThreads(const QSet<int> &threads) {
    QSet<int> busy;
    for (const int thread : threads) {
        const QByteArray state = stateIn(QStringLiteral("/proc/self/task/%1/stat").arg(thread));
        if (thread != ::gettid() && (state == "R" || state == "D"))
            busy.insert(thread);
    }
    return busy;
}

// Each thread as "number name state", sorted: an event wake-up that no new thread explains is told with the
// threads that were there at the start and are there now.
QStringList threadStates(const QSet<int> &threads) {
    QStringList states;
    for (const int thread : threads) {
        QFile name(QStringLiteral("/proc/self/task/%1/comm").arg(thread));
        if (!name.open(QIODevice::ReadOnly))
            continue;
        states.append(QStringLiteral("%1 %2 %3")
                          .arg(thread)
                          .arg(QString::fromLocal8Bit(name.readAll().trimmed()))
                          .arg(QString::fromLatin1(
                              stateIn(QStringLiteral("/proc/self/task/%1/stat").arg(thread)))));
    }
    states.sort();
    return states;
}

// Lines of the form "tfd: <number> events: <mask> data: <data> pos:<offset> ino:<hex> sdev:<hex>".
QList<DescriptorLeakCheck::EpollWatch> watchesOf(int epoll) {
    QList<DescriptorLeakCheck::EpollWatch> watches;
    QFile info(QStringLiteral("/proc/self/fdinfo/%1").arg(epoll));
    if (!info.open(QIODevice::ReadOnly))
        return watches;
    static const QRegularExpression watchLine(
        QStringLiteral("^tfd:\\s*(\\d+)\\s.*\\bino:([0-9a-f]+)\\s+sdev:([0-9a-f]+)"));
    for (const QByteArray &line : info.readAll().split('\n')) {
        const QRegularExpressionMatch match = watchLine.match(QString::fromLatin1(line));
        if (!match.hasMatch())
            continue;
        // The kernel's own encoding of the device: 12 bits of major number above 20 of minor.
        const quint64 device = match.captured(3).toULongLong(nullptr, 16);
        watches.append({epoll, match.captured(1).toInt(),
                        makedev(unsigned(device >> 20), unsigned(device & 0xfffff)),
                        ino_t(match.captured(2).toULongLong(nullptr, 16))});
    }
    return watches;
}

QList<DescriptorLeakCheck::EpollWatch> watchesAmong(const QMap<int, OpenDescriptor> &open) {
    QList<DescriptorLeakCheck::EpollWatch> watches;
    for (auto it = open.cbegin(); it != open.cend(); ++it) {
        if (it->target == QStringLiteral("anon_inode:[eventpoll]"))
            watches += watchesOf(it.key());
    }
    return watches;
}

// What epoll sets watch under numbers that are closed now or lead to another file.
QSet<QString> staleWatches(const QMap<int, OpenDescriptor> &open) {
    QSet<QString> stale;
    for (const DescriptorLeakCheck::EpollWatch &watch : watchesAmong(open)) {
        const auto found = open.constFind(watch.descriptor);
        if (found != open.constEnd() && found->device == watch.device && found->inode == watch.inode)
            continue;
        stale.insert(QStringLiteral("epoll set %1 still watches closed descriptor %2 (inode %3)")
                         .arg(watch.epoll)
                         .arg(watch.descriptor)
                         .arg(quint64(watch.inode)));
    }
    return stale;
}

// Whether two looks found the same threads, and the same files at the same descriptors.
bool lookedTheSame(const Holdings &first, const Holdings &second) {
    return first.threads == second.threads &&
           std::equal(first.descriptors.keyValueBegin(), first.descriptors.keyValueEnd(),
                      second.descriptors.keyValueBegin(), second.descriptors.keyValueEnd(),
                      [](const auto &one, const auto &other) {
                          return one.first == other.first && one.second.isSameFile(other.second);
                      });
}

// What the process holds now and did not at `atStart`, less what the framework keeps, each line naming it.
QStringList leftSince(const Holdings &atStart) {
    const Holdings now = DescriptorLeakCheck::holdingsNow();
    QMap<int, OpenDescriptor> opened;
    for (auto it = now.descriptors.cbegin(); it != now.descriptors.cend(); ++it) {
        const auto before = atStart.descriptors.constFind(it.key());
        if (before == atStart.descriptors.constEnd() || !before->isSameFile(*it))
            opened.insert(it.key(), *it);
    }
    const bool soundOutput =
        std::any_of(opened.cbegin(), opened.cend(), [](const OpenDescriptor &descriptor) {
            return descriptor.target.startsWith(QStringLiteral("/memfd:pulseaudio"));
        });
    // The wake-up of an event dispatcher (an eventfd) lives as long as its thread, and Qt's pools keep an
    // idle thread for half a minute after its last task: each thread started meanwhile and still running may
    // hold one, and so may one that was still starting at the start (see settledHoldings), which each thread
    // busy then stands for.
    qsizetype wakeUpsOfNewThreads =
        (now.threads - atStart.threads).size() + (atStart.busyThreads & now.threads).size();
    QStringList left;
    bool wakeUpLeft = false;
    for (auto it = opened.cbegin(); it != opened.cend(); ++it) {
        const QString &target = it->target;
        if (isKeptByTheFramework(target) || (soundOutput && isKeptBySoundOutput(it.key(), target)))
            continue;
        if (isEventWakeUp(target)) {
            if (wakeUpsOfNewThreads > 0) {
                --wakeUpsOfNewThreads;
                continue;
            }
            wakeUpLeft = true;
        }
        const QByteArray peer = localPeer(it.key());
        left.append(
            QStringLiteral("descriptor %1 -> %2").arg(it.key()).arg(target) +
            (peer.isEmpty() ? QString() : QStringLiteral(" (to ") + QString::fromLocal8Bit(peer) + u')'));
    }
    if (wakeUpLeft)
        left.append(QStringLiteral("threads at the start [") + atStart.threadStates.join(QStringLiteral(", ")) +
                    QStringLiteral("] and now [") + now.threadStates.join(QStringLiteral(", ")) + u']');
    for (const int child : now.children - atStart.children)
        left.append(QStringLiteral("child process %1 still running").arg(child));
    for (const QString &watch : now.staleWatches - atStart.staleWatches)
        left.append(watch);
    return left;
}

// How long objects deleted later and work still ending on other threads have to close theirs; the check's
// own test, which plants what it must find, shortens it.
std::chrono::milliseconds patience() {
    bool isSet = false;
    const int milliseconds = qEnvironmentVariableIntValue("TARVEL_DESCRIPTOR_CHECK_PATIENCE_MS", &isSet);
    return isSet ? std::chrono::milliseconds(milliseconds) : std::chrono::seconds(10);
}

// Waits for what objects deleted later and work still ending on other threads close, then fails the test
// (or the suite, outside a test) with what is left.
void expectNothingLeftSince(const Holdings &atStart, const char *what) {
    const bool closed = waitUntil(
        [&] {
            if (leftSince(atStart).isEmpty())
                return true;
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return false;
        },
        patience());
    if (!closed)
        ADD_FAILURE() << what
                      << " left open: " << leftSince(atStart).join(QStringLiteral(", ")).toStdString();
}

} // namespace

QMap<int, OpenDescriptor> DescriptorLeakCheck::openDescriptors() {
    QMap<int, OpenDescriptor> descriptors;
    DIR *listing = opendir("/proc/self/fd");
    if (!listing)
        return descriptors;
    const int own = dirfd(listing);
    while (const dirent *entry = readdir(listing)) {
        bool isNumber = false;
        const int descriptor = QByteArray(entry->d_name).toInt(&isNumber);
        if (!isNumber || descriptor == own)
            continue;
        char target[4096];
        const QByteArray path = QByteArrayLiteral("/proc/self/fd/") + entry->d_name;
        const ssize_t length = readlink(path.constData(), target, sizeof target);
        struct stat file {};
        // A descriptor closed while the listing is read leads nowhere: it is not open. Looked at through its
        // name, not itself: ThreadSanitizer takes a use of another thread's descriptor for a race with it.
        if (length >= 0 && ::stat(path.constData(), &file) == 0)
            descriptors.insert(descriptor, {QString::fromUtf8(target, length), file.st_dev, file.st_ino});
    }
    closedir(listing);
    return descriptors;
}

QList<DescriptorLeakCheck::EpollWatch> DescriptorLeakCheck::epollWatches() {
    return watchesAmong(openDescriptors());
}

DescriptorLeakCheck::Holdings DescriptorLeakCheck::holdingsNow() {
    QMap<int, OpenDescriptor> descriptors = openDescriptors();
    QSet<QString> stale = staleWatches(descriptors);
    QSet<int> threads = numberedEntries(QStringLiteral("/proc/self/task"));
    QSet<int> children = runningChildren(threads);
    QSet<int> busy = busyThreads(threads);
    QStringList states = threadStates(threads);
    return {std::move(descriptors), std::move(threads), std::move(children), std::move(stale),
            std::move(busy), std::move(states)};
}

DescriptorLeakCheck::Holdings DescriptorLeakCheck::settledHoldings() {
    // A thread that a former test's work still starts (a build going on into this test starts the threads
    // it spreads its blocks over) is listed from its birth, and its dispatcher's wake-up comes only when it
    // runs: the end would take that wake-up for a leak. Two looks in a row that agree do not tell it: on a
    // busy machine a new thread had not run at all across both looks, and three block threads seen at a
    // test's start opened their wake-ups only after it. So the look is taken again until nothing changed
    // across it and no other thread runs; work that keeps running longer leaves its busy threads to stand
    // for those they may be starting.
    Holdings holdings = holdingsNow();
    const auto deadline = std::chrono::steady_clock::now() + patience();
    while (std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
        Holdings again = holdingsNow();
        const bool settled = lookedTheSame(holdings, again) && again.busyThreads.isEmpty();
        holdings = std::move(again);
        if (settled)
            break;
    }
    return holdings;
}

void DescriptorLeakCheck::OnTestSuiteStart(const ::testing::TestSuite &) {
    // Before the suite's set-up, whose descriptors no test's start and end compare.
    m_atSuiteStart = settledHoldings();
}

void DescriptorLeakCheck::OnTestSuiteEnd(const ::testing::TestSuite &suite) {
    expectNothingLeftSince(m_atSuiteStart, suite.name());
}

void DescriptorLeakCheck::OnTestStart(const ::testing::TestInfo &) {
    m_atTestStart = settledHoldings();
}

void DescriptorLeakCheck::OnTestEnd(const ::testing::TestInfo &) {
    expectNothingLeftSince(m_atTestStart, "the test");
}

} // namespace tarvel::test
