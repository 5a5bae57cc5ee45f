#pragma once

#include <QString>

namespace tarvel {

// What the diagnostics report says about the program and the machine it runs on.
struct SystemInfo {
    QString version; // AppInfo::version()
    QString build;   // AppInfo::build()
    QString os;      // the distribution's name and version, "Debian GNU/Linux 12 (bookworm)"
    QString cpu;     // the processor's model name
    QString memory;  // the physical memory in whole mebibytes, "16384 MB"

    // Read from this machine: /etc/os-release, /proc/cpuinfo and the count of physical pages.
    static SystemInfo current();

    // The distribution named in an os-release text: PRETTY_NAME, else NAME and VERSION; empty when neither.
    static QString osName(const QString &osRelease);
    // The first "model name" of a /proc/cpuinfo text; empty when it names none (some ARM kernels).
    static QString cpuModelName(const QString &cpuinfo);
    // `bytes` shifted right by 20 (the remainder dropped) and " MB".
    static QString memoryText(quint64 bytes);

    bool operator==(const SystemInfo &) const = default;
};

} // namespace tarvel
