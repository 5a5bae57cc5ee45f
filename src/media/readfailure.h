#pragma once

#include <QString>

namespace tarvel {

// Why a reader made no picture of a file (a picture's decoder, FFmpeg for a video). The reason is the
// reader's own, without the file's path: the caller names the file as its user knows it (an import reads
// the library's copy of a file the user knows by another path, and perhaps another name).
struct ReadFailure {
    enum class Cause {
        // The file itself: damaged, cut short, or of no kind the reader takes. Read again, it fails again.
        theFile,
        // The reader, not the file: a limit it keeps (its allocation limit), memory it could not have, a
        // read that was cancelled, a reader that is not installed.
        theReader,
    };

    QString reason;
    Cause cause = Cause::theFile;

    bool operator==(const ReadFailure &) const = default;
};

} // namespace tarvel
