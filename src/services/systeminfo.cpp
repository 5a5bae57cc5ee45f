/*
 * Gathers the program's version and build with the machine's system name, processor and memory as
 * texts. current() reads the system files and hands their content to the static parsers, which
 * open no files themselves. When a parser finds nothing, current() turns to what Qt reports.
 */
#include "services/systeminfo.h"

#include "services/appinfo.h"

#include <QFile>
#include <QHash>
#include <QStringList>
#include <QSysInfo>

#include <unistd.h>

namespace tarvel {

namespace {

// A small text file of the system, whole; empty when it cannot be read.
QString readSystemFile(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    // /proc files report no size: read up to a limit instead of trusting one.
    return QString::fromUtf8(file.read(1 << 20));
}

// KEY=value lines, the value unquoted as os-release writes it ("Debian GNU/Linux 12 (bookworm)").
QHash<QString, QString> osReleaseFields(const QString &text) {
    QHash<QString, QString> fields;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // Covers a line without "=" (-1) and one with nothing before it (0).
        if (equals <= 0 || line.startsWith(QLatin1Char('#')))
            continue;
        QString value = line.mid(equals + 1).trimmed();
        // Quotes go only as a matching pair, and the length check keeps a lone quote from counting
        // as both ends. Escapes inside the value stay as written.
        if (value.size() >= 2 && (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\'')) &&
            value.back() == value.front())
            value = value.mid(1, value.size() - 2);
        fields.insert(line.left(equals).trimmed(), value);
    }
    return fields;
}

} // namespace

QString SystemInfo::osName(const QString &osRelease) {
    const QHash<QString, QString> fields = osReleaseFields(osRelease);
    if (const QString pretty = fields.value(QStringLiteral("PRETTY_NAME")); !pretty.isEmpty())
        return pretty;
    QStringList parts;
    // A missing part adds no stray blank: NAME "Debian GNU/Linux" alone gives just that, and
    // VERSION "12 (bookworm)" is joined to it by one space.
    for (const char *key : {"NAME", "VERSION"}) {
        if (const QString part = fields.value(QLatin1String(key)); !part.isEmpty())
            parts.append(part);
    }
    return parts.join(QLatin1Char(' '));
}

QString SystemInfo::cpuModelName(const QString &cpuinfo) {
    for (const QString &line : cpuinfo.split(QLatin1Char('\n'))) {
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon > 0 && line.left(colon).trimmed() == QLatin1String("model name"))
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

QString SystemInfo::memoryText(quint64 bytes) { return QString::number(bytes >> 20) + QStringLiteral(" MB"); }

SystemInfo SystemInfo::current() {
    SystemInfo info;
    info.version = AppInfo::version();
    info.build = AppInfo::build();
    info.os = osName(readSystemFile(QStringLiteral("/etc/os-release")));
    if (info.os.isEmpty())
        info.os = QSysInfo::prettyProductName();
    info.cpu = cpuModelName(readSystemFile(QStringLiteral("/proc/cpuinfo")));
    if (info.cpu.isEmpty())
        info.cpu = QSysInfo::currentCpuArchitecture();
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    // sysconf() gives -1 when it cannot tell, which ends as "0 MB". The factors are widened first
    // so that the product has 64 bits: 4194304 pages of 4096 bytes are 17179869184 bytes, or
    // "16384 MB".
    info.memory = memoryText(pages > 0 && pageSize > 0 ? quint64(pages) * quint64(pageSize) : 0);
    return info;
}

} // namespace tarvel
