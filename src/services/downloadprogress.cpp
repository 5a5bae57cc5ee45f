/*
 * Formats a pair of byte counts for display, choosing the unit of each count separately, so the
 * two sides can differ, as in "950 KB / 1.25 GB".
 */
#include "services/downloadprogress.h"

namespace tarvel {

namespace {

// File sizes in decimal units, the way file managers show them.
QString formatBytes(qint64 bytes) {
    if (bytes == 1)
        return QStringLiteral("1 byte");
    if (bytes < 1000)
        return QString::number(bytes) + QStringLiteral(" bytes");
    const double value = double(bytes);
    // Decimals grow with the unit: 45600 gives "46 KB", 45600000 gives "45.6 MB".
    if (value < 1e6)
        return QString::asprintf("%.0f KB", value / 1e3);
    if (value < 1e9)
        return QString::asprintf("%.1f MB", value / 1e6);
    if (value < 1e12)
        return QString::asprintf("%.2f GB", value / 1e9);
    return QString::asprintf("%.2f TB", value / 1e12);
}

} // namespace

QString formatByteProgress(qint64 bytes, qint64 total) {
    return formatBytes(bytes) + QStringLiteral(" / ") + formatBytes(total);
}

} // namespace tarvel
