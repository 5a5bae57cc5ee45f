/*
 * Turns model sizes and download progress into short texts with a unit, and a progress record's
 * byte counts into a fraction. Each amount picks its unit from the model's full size, not from
 * what has arrived so far, so the unit stays the same throughout a download.
 */
#include "screens/settings/modelcardtexts.h"

#include <QtGlobal>

namespace tarvel {

namespace {

constexpr double megabytesPerGigabyte = 1024;

QString fixed(double value, int decimals, const char *unit) {
    return QString::number(value, 'f', decimals) + QLatin1Char(' ') + QLatin1String(unit);
}

} // namespace

QString visionModelTotalText(double sizeGB) {
    return fixed(sizeGB, 1, "GB");
}

QString visionModelAmountText(double sizeGB, double progress) {
    const double fraction = qBound(0.0, progress, 1.0);
    if (sizeGB >= 1)
        return fixed(sizeGB * fraction, 2, "GB");
    // A 0.5 GB model a quarter downloaded gives 0.5 * 1024 * 0.25, so "128 MB".
    return fixed(sizeGB * megabytesPerGigabyte * fraction, 0, "MB");
}

QString embeddingModelTotalText(int sizeMB) {
    if (sizeMB >= megabytesPerGigabyte)
        return fixed(sizeMB / megabytesPerGigabyte, 1, "GB");
    return QString::number(sizeMB) + QStringLiteral(" MB");
}

QString embeddingModelAmountText(int sizeMB, double progress) {
    const double amount = sizeMB * qBound(0.0, progress, 1.0);
    if (sizeMB < megabytesPerGigabyte)
        return fixed(amount, 0, "MB");
    return fixed(amount / megabytesPerGigabyte, 2, "GB");
}

double downloadFraction(const DownloadProgress &progress) {
    if (progress.totalBytes < 1)
        return 0;
    // Not capped at 1 here; the amount functions do their own clamping.
    return double(progress.bytesDownloaded) / double(progress.totalBytes);
}

} // namespace tarvel
