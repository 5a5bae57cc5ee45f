#pragma once

#include <QString>

#include <optional>

namespace tarvel {

// What a recompression of an image file did.
struct CompressionResult {
    qint64 originalSize = 0;    // bytes before; 0 when the file could not be read
    qint64 compressedSize = 0;  // bytes afterwards
    qint64 savedBytes = 0;      // never below 0
    double savedPercentage = 0; // of originalSize, 0 to 100
    bool success = false;
    std::optional<QString> error; // only when success is false

    // A result from the sizes before and after, with the savings worked out.
    static CompressionResult measured(qint64 originalSize, qint64 compressedSize, bool success,
                                      std::optional<QString> error = std::nullopt);

    // "Saved 1.2 MB (12%)" for a success (the percentage truncated), else the error text.
    QString summary() const;

    bool operator==(const CompressionResult &) const = default;
};

} // namespace tarvel
