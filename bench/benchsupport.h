#pragma once

// Fixtures the benchmarks share. Header-only: every .cpp in this folder is a benchmark executable of
// its own.

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QColorSpace>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFont>
#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QList>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

namespace tarvel::bench {

inline constexpr int cameraJpegWidth = 4000;
inline constexpr int cameraJpegHeight = 3000;

// A 12-megapixel photo-like JPEG: gradients under many small shapes, so that it encodes to the size
// and the decoding cost of a camera's picture. The same bytes on every call.
inline QByteArray cameraJpeg() {
    QImage image(cameraJpegWidth, cameraJpegHeight, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, cameraJpegWidth, cameraJpegHeight);
    gradient.setColorAt(0, QColor(30, 90, 160));
    gradient.setColorAt(1, QColor(220, 170, 60));
    painter.fillRect(image.rect(), gradient);
    QRandomGenerator random(20250315);
    for (int i = 0; i < 4000; ++i) {
        painter.setBrush(QColor::fromRgb(random.generate() | 0xFF000000));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(random.bounded(cameraJpegWidth), random.bounded(cameraJpegHeight),
                            10 + random.bounded(120), 10 + random.bounded(120));
    }
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    image.save(&buffer, "JPEG", 90);
    return bytes;
}

// A screenshot of a designer's reference as a retina display takes it: `width` by `height` pixels of a
// page at twice its size, with a toolbar, a sidebar of text, lines of text, and cards that hold text or a
// photo (a gradient under a camera's grain, which PNG compresses as poorly as a real photo). RGBA with
// the display's colour profile, as the desktop's screenshot tool writes it; the same bytes for the same
// arguments.
inline QByteArray screenshotPng(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
    image.fill(QColor(250, 250, 252));
    QRandomGenerator random(quint32(width * 31 + height));
    static const char *const words[] = {"design",   "reference", "library", "button", "screen",
                                        "layout",   "colour",    "grid",    "the",    "with",
                                        "settings", "navigation", "onboarding", "pricing", "a"};
    const auto line = [&random](int wordCount) {
        QString text;
        for (int word = 0; word < wordCount; ++word)
            text += QString::fromLatin1(words[random.bounded(int(std::size(words)))]) + QLatin1Char(' ');
        return text;
    };
    QPainter painter(&image);
    painter.fillRect(0, 0, width, 104, QColor(236, 236, 240));
    painter.fillRect(0, 104, 520, height - 104, QColor(242, 242, 246));
    QFont font(QStringLiteral("Inter"));
    font.setPixelSize(26);
    painter.setFont(font);
    painter.setPen(QColor(60, 60, 70));
    for (int y = 160; y < height; y += 56)
        painter.drawText(48, y, line(3));
    font.setPixelSize(24);
    painter.setFont(font);
    painter.setPen(QColor(30, 30, 30));
    QList<QRect> photos;
    for (int top = 140; top + 380 < height; top += 420) {
        for (int left = 600; left + 520 < width; left += 560) {
            const QRect card(left, top, 520, 380);
            if (random.bounded(3) != 0) {
                photos.append(card);
                continue;
            }
            for (int row = 0; row < 10; ++row)
                painter.drawText(card.x() + 16, card.y() + 40 + row * 34, line(5));
        }
    }
    painter.end();
    for (const QRect &card : photos) {
        const QColor from = QColor::fromRgb(random.generate());
        const QColor to = QColor::fromRgb(random.generate());
        for (int y = card.top(); y <= card.bottom(); ++y) {
            auto *pixels = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = card.left(); x <= card.right(); ++x) {
                const double t = double(x - card.left() + y - card.top()) / (card.width() + card.height());
                const int grain = int(random.bounded(17)) - 8;
                const auto channel = [&](int a, int b) { return std::clamp(int(a * (1 - t) + b * t) + grain, 0, 255); };
                pixels[x] = qRgb(channel(from.red(), to.red()), channel(from.green(), to.green()),
                                 channel(from.blue(), to.blue()));
            }
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    image.save(&buffer, "PNG");
    return bytes;
}

// The value following `flag` among a program's arguments, if any.
inline std::optional<QString> argumentAfter(const QStringList &arguments, const QString &flag) {
    const qsizetype index = arguments.indexOf(flag);
    if (index < 0 || index + 1 >= arguments.size())
        return std::nullopt;
    return arguments.at(index + 1);
}

// The middle value (the mean of the two middle ones for an even count); 0 for none. Benchmarks that
// run in rounds report medians, which one disturbed round does not move.
inline double median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// What rounds of one piece of work took, in milliseconds.
struct RoundTimes {
    double median = 0;
    double worst = 0;
};

// The median and the worst of rounds already timed; zeros for none.
inline RoundTimes summaryOf(const std::vector<double> &rounds) {
    return {median(rounds), rounds.empty() ? 0 : *std::max_element(rounds.begin(), rounds.end())};
}

inline RoundTimes timeRounds(int rounds, const std::function<void()> &work) {
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    return {median(times), *std::max_element(times.begin(), times.end())};
}

// Runs the event loop until `condition` holds or `timeoutMs` has passed, sleeping between events: a
// spinning wait would take a core from the work it waits for. Whether the condition holds at the end.
inline bool waitFor(const std::function<bool()> &condition, int timeoutMs = 10'000) {
    QElapsedTimer timer;
    timer.start();
    QTimer wake; // a wait for more events could miss a condition met without one
    wake.start(5);
    while (!condition() && timer.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return condition();
}

// The machine's one-minute load average, printed beside figures that a busy machine inflates.
inline double loadAverage() {
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return file.readAll().split(' ').value(0).toDouble();
}

// A figure in KiB from one of /proc's "Key: value kB" files, `file` as "/proc/self/smaps_rollup" (-1 when
// it cannot be read).
inline qint64 procKilobytes(const QString &file, const QByteArray &key) {
    QFile figures(file);
    if (!figures.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : figures.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// A figure in KiB from a process's status (this one's unless `process` names another's id), "VmRSS:" for
// example (-1 when it cannot be read).
inline qint64 statusKilobytes(const QByteArray &key, const QString &process = QStringLiteral("self")) {
    return procKilobytes(QStringLiteral("/proc/%1/status").arg(process), key);
}

inline qint64 cpuTicks(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    // The fields after the command's closing parenthesis; user and system time are the 12th and 13th.
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return fields.value(11).toLongLong() + fields.value(12).toLongLong();
}

// The process's resident memory in KiB (-1 when it cannot be read).
inline qint64 residentKilobytes() {
    return statusKilobytes("VmRSS:");
}

// The process's peak resident memory in KiB since the last resetPeakResident() (-1 when it cannot be read).
inline qint64 peakResidentKilobytes() {
    return statusKilobytes("VmHWM:");
}

// Lets the peak start again from the memory held now.
inline void resetPeakResident() {
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    if (clearRefs.open(QIODevice::WriteOnly))
        clearRefs.write("5");
}

// One line: the figure, its reference from the same run and their ratio, with the worst rounds.
inline void printAgainstReference(const char *figure, RoundTimes measured, const char *reference,
                                  RoundTimes base) {
    std::printf("%-44s median %8.2f ms (worst %8.2f)   %-28s median %8.2f ms (worst %8.2f)   ratio %.2f\n",
                figure, measured.median, measured.worst, reference, base.median, base.worst,
                base.median > 0 ? measured.median / base.median : 0.0);
}

// One line: the figure's median and worst round, and a verdict for each against a target of under
// `targetMs`.
inline void printVerdict(const char *figure, RoundTimes times, double targetMs) {
    const auto verdict = [targetMs](double ms) { return ms < targetMs ? "met" : "NOT met"; };
    std::printf("%-44s median %8.2f ms (worst %8.2f)   target < %.0f ms: median %s, worst %s\n", figure,
                times.median, times.worst, targetMs, verdict(times.median), verdict(times.worst));
}

// Runs this program again with `--round <argument>`, as a round that must start in a fresh process, and
// returns the figures of the line it prints that begins with "ROUND" (the words after it); none when the round
// failed or printed no such line. It may take `timeoutMs`.
inline std::optional<QList<QByteArray>> roundInFreshProcess(const QString &argument, int timeoutMs) {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--round"), argument});
    if (!process.waitForFinished(timeoutMs) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return std::nullopt;
    for (const QByteArray &line : process.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> words = line.trimmed().split(' ');
        if (words.first() == "ROUND")
            return words.mid(1);
    }
    return std::nullopt;
}

inline double millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

} // namespace tarvel::bench
