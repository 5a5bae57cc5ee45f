/*
 * Works out what a recompression saved from the file sizes before and after, and puts the outcome
 * into one line of text.
 */
#include "media/compressionresult.h"

#include <QLocale>

#include <algorithm>

namespace tarvel {

CompressionResult CompressionResult::measured(qint64 originalSize, qint64 compressedSize, bool success,
                                              std::optional<QString> error) {
    // A file that grew counts as no saving: 100 bytes becoming 120 gives 0, not -20.
    const qint64 saved = std::max<qint64>(0, originalSize - compressedSize);
    // The size check avoids dividing by zero for an unreadable or empty original.
    const double percentage =
        originalSize >= 1 ? std::max(0.0, double(originalSize - compressedSize) / double(originalSize) * 100)
                          : 0;
    return CompressionResult{originalSize, compressedSize, saved, percentage, success, std::move(error)};
}

QString CompressionResult::summary() const {
    if (!success)
        return error.value_or(QStringLiteral("Unknown error"));
    return QStringLiteral("Saved %1 (%2%)")
        .arg(QLocale().formattedDataSize(savedBytes, 1, QLocale::DataSizeSIFormat))
        .arg(qint64(savedPercentage));
}

} // namespace tarvel
