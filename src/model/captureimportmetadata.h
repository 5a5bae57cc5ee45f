#pragma once

#include "model/webcapturesiteadapter.h"
#include "model/webcapturetype.h"
#include "platform/json.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

namespace tarvel {

// The facts of a web capture that travel with its import.
struct CaptureImportMetadata {
    QString captureID; // normalised: trimmed and lower-cased
    WebCaptureType captureType = WebCaptureType::image;
    QDateTime capturedAt;
    WebCaptureSiteAdapter siteAdapter = WebCaptureSiteAdapter::generic;

    // All four members, the date in the form of the file or message it is part of.
    QJsonObject toJson(json::DateForm dateForm) const;
    // All four members are required; an unknown enumeration text fails. Throws json::DecodeError
    // naming the key.
    static CaptureImportMetadata fromJson(const json::ObjectReader &reader, json::DateForm dateForm);

    bool operator==(const CaptureImportMetadata &) const = default;
};

size_t qHash(const CaptureImportMetadata &metadata, size_t seed = 0);

} // namespace tarvel
