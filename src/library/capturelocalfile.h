#pragma once

#include <QString>

#include <optional>

namespace tarvel {

// Reads the file that a capture's "file:" media address names. The bridge takes captures from any local
// process, so the address is honoured only for what a browser could have saved: a regular file, reached
// without a link anywhere on its path, outside the application's own folders (settings, tokens, inbox),
// holding more than nothing and at most the size limit, and whose bytes (never its name) are a kind the
// import takes. Everything else is refused with nothing copied.
class CaptureLocalFile final {
public:
    CaptureLocalFile() = delete;

    // Copies the file at `path` (absolute, as given) to `destination` and returns the MIME type of its
    // content; none when it is refused, and then nothing is left at `destination`. Blocking: run it off the
    // main thread.
    static std::optional<QString> copyMedia(const QString &path, const QString &destination, qint64 maxBytes);
};

} // namespace tarvel
