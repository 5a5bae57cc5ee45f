#include "support/descriptorleakcheck.h"

#include "support/waituntil.h"

#include <QCoreApplication>
#include <QEvent>
#include <QRegularExpression>

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

namespace tarvel::test {

namespace {

// Descriptors that the libraries under the program open on first use and keep beyond the test: the first
// test to use them did not leak them.
bool isKeptByTheFramework(const QString &target) {
    static const QList<QRegularExpression> kept{
        // The wake-up of a thread's event dispatcher, which lives as long as its thread: Qt's global pool
        // keeps a thread (and the dispatcher a queued call or a timer made for it) for half a minute after
        // its last task, so the test that first woke a pool thread that way seems to hold one more.
        QRegularExpression(QStringLiteral("^anon_inode:\\[eventfd\\]$")),
        // The shared MIME database's cache, mapped by Qt at its first use and kept while the program runs.
        QRegularExpression(QStringLiteral("/mime/mime\\.cache$")),
        // The single-instance lock, held on purpose until the process ends (SingleInstance): released
        // earlier, a second launch could start while this one still writes on its way out.
        QRegularExpression(QStringLiteral("/tarvel[^/]*\\.lock( \\(deleted\\))?$")),
        // The application log, opened by the shared logger at its first line and kept open while the
        // program runs.
        QRegularExpression(QStringLiteral("/Tarvel/logs/app\\.log$")),
        // The sound server's shared memory: GStreamer's sound output connects once and keeps its
        // connection while the program runs (see opensTheSoundServer).
        QRegularExpression(QStringLiteral("^/memfd:pulseaudio( \\(deleted\\))?$")),
    };
    for (const QRegularExpression &pattern : kept) {
        if (pattern.match(target).hasMatch())
            return true;
    }
    return false;
}

// Whether a test made the program's one connection to the sound server (a video with sound played first):
// its shared memory shows, and the sockets and pipes of that connection and of GStreamer's bus are kept by
// the framework, not leaked by the test.
bool opensTheSoundServer(const QMap<int, QString> &opened) {
    return std::any_of(opened.cbegin(), opened.cend(),
                       [](const QString &target) { return target.startsWith(QStringLiteral("/memfd:pulseaudio")); });
}

bool isSocketOrPipe(const QString &target) {
    return target.startsWith(QStringLiteral("socket:[")) || target.startsWith(QStringLiteral("pipe:["));
}

// The descriptors open now that were not at the test's start (or that lead elsewhere now), less those the
// framework keeps.
QMap<int, QString> openedSince(const QMap<int, QString> &atStart) {
    QMap<int, QString> opened;
    const QMap<int, QString> now = DescriptorLeakCheck::openDescriptors();
    for (auto it = now.cbegin(); it != now.cend(); ++it) {
        if (atStart.value(it.key()) != it.value())
            opened.insert(it.key(), it.value());
    }
    const bool soundServer = opensTheSoundServer(opened);
    for (auto it = opened.begin(); it != opened.end();) {
        if (isKeptByTheFramework(it.value()) || (soundServer && isSocketOrPipe(it.value())))
            it = opened.erase(it);
        else
            ++it;
    }
    return opened;
}

} // namespace

QMap<int, QString> DescriptorLeakCheck::openDescriptors() {
    QMap<int, QString> descriptors;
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
        // A descriptor closed while the listing is read leads nowhere: it is not open.
        if (length >= 0)
            descriptors.insert(descriptor, QString::fromUtf8(target, length));
    }
    closedir(listing);
    return descriptors;
}

void DescriptorLeakCheck::OnTestStart(const ::testing::TestInfo &) {
    m_atStart = openDescriptors();
}

void DescriptorLeakCheck::OnTestEnd(const ::testing::TestInfo &) {
    // Objects deleted later and work still ending on other threads close theirs shortly.
    const bool closed = waitUntil(
        [this] {
            if (openedSince(m_atStart).isEmpty())
                return true;
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return false;
        },
        std::chrono::seconds(10));
    if (closed)
        return;
    QStringList leaked;
    const QMap<int, QString> opened = openedSince(m_atStart);
    for (auto it = opened.cbegin(); it != opened.cend(); ++it)
        leaked.append(QStringLiteral("%1 -> %2").arg(it.key()).arg(it.value()));
    ADD_FAILURE() << "the test left descriptors open: " << leaked.join(QStringLiteral(", ")).toStdString();
}

} // namespace tarvel::test
