#pragma once

#include "services/downloadprogress.h"

#include <QString>

namespace tarvel {

// What a model card shows of a model's size and of its download: the total in the size capsule, and the
// amount downloaded so far in front of it ("0.95 GB / 1.9 GB"). A gigabyte is 1024 megabytes here; the
// progress is held to 0…1 for the amount.

// Vision models, sized in gigabytes: "1.9 GB"; the amount in gigabytes from 1 GB up ("0.95 GB"), else in
// megabytes ("128 MB").
QString visionModelTotalText(double sizeGB);
QString visionModelAmountText(double sizeGB, double progress);

// Embedding models, sized in megabytes: "303 MB" below 1024, else "1.0 GB"; the amount likewise.
QString embeddingModelTotalText(int sizeMB);
QString embeddingModelAmountText(int sizeMB, double progress);

// The fraction of a download that a progress record reports; 0 while its total is unknown (below 1).
double downloadFraction(const DownloadProgress &progress);

} // namespace tarvel
