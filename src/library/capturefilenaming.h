#pragma once

#include "model/webcapturepayload.h"

#include <QString>

#include <optional>

namespace tarvel {

// How a capture's content is named on disk. Names come from the browser (a file-name hint, the capture
// id, a MIME type), so each is reduced to one safe file name whose extension the import knows.
class CaptureFileNaming final {
public:
    CaptureFileNaming() = delete;

    // The lower-case extension for the content: the file name's own extension, else the MIME type's
    // preferred one (parameters after ";" ignored), else the fallback. An extension the import does not
    // take is passed over, so content never lands under a name the library cannot hold.
    static QString resolveExtension(const std::optional<QString> &mimeType,
                                    const std::optional<QString> &fileName, const QString &fallback);

    // The file name of the capture's content: the trimmed hint, given the extension unless it already
    // ends with it; without a usable hint the capture type and the normalised id
    // ("visible_screenshot-abc-1.png"). Always one path component: separators and control characters become
    // "-", and an overlong name is shortened.
    static QString makeFileName(const WebCapturePayload &payload, const QString &extension);
};

} // namespace tarvel
