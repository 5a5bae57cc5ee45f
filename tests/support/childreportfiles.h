#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace tarvel::test {

// Tells each sanitizer, through the environment of the programs this process starts from now on, to write
// its reports to a file named after `prefix` and the process's id rather than to standard error, which the
// program that started the process may send nowhere. This process read its own options when it started.
// LeakSanitizer's reports follow AddressSanitizer's options.
inline void sendChildReportsToFiles(const QByteArray &prefix) {
    for (const char *variable : {"ASAN_OPTIONS", "TSAN_OPTIONS", "UBSAN_OPTIONS"}) {
        QByteArray options = qgetenv(variable);
        if (!options.isEmpty())
            options += ':';
        qputenv(variable, options + "log_path=" + prefix);
    }
}

} // namespace tarvel::test
