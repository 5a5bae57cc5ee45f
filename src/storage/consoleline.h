#pragma once

#include <QString>

#include <cstdio>

namespace tarvel {

// The one place where the storage layer prints a console line.
inline void printConsoleLine(const QString &line) {
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

} // namespace tarvel
