#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace tarvel {

// Base64 as browsers write a capture's content — the standard alphabet, whole groups of four characters,
// at most two "=" at the end, unused bits zero — decoded in one quick pass over the text's own bytes.
// A capture can carry hundreds of megabytes of it: Qt's general decoder reads it about eight times
// slower, and decoding into new memory costs as much again in page faults. Other text (line breaks,
// spaces, the URL alphabet, missing padding) is left to a general decoder.
class WebCaptureBase64 final {
public:
    WebCaptureBase64() = delete;

    // Whether `text` is in the form above; empty text is not.
    static bool isCanonical(QByteArrayView text);
    // Decodes `text` in place when it is canonical: it then holds the content and true is returned.
    // Otherwise `text` is left as it was.
    static bool decodeInPlace(QByteArray &text);
};

} // namespace tarvel
