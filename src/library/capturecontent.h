#pragma once

#include "library/captureimporterror.h"
#include "model/webcapturepayload.h"
#include "platform/result.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <optional>
#include <variant>

namespace tarvel {

class Clock;

// Makes a capture's content into a file in a folder of its own, ready to import: Base64 content is
// decoded and written off the main thread; a media address is fetched — http and https downloaded, a
// data URL decoded, a file URL copied when CaptureLocalFile finds it safe — never beyond the size limit,
// and a download that stalls, or goes on past its deadline, is given up. Every other address is a download
// failure.
class CaptureContent final {
public:
    CaptureContent() = delete;

    struct Limits {
        qint64 maxBytes = 256LL * 1024 * 1024;
        std::chrono::milliseconds downloadTimeout{30000};
        // The longest a download may take in all: one that trickles on never stalls.
        std::chrono::milliseconds downloadDeadline{std::chrono::minutes(10)};
    };

    // The file's path, a capture error, or a file-system error passed on unchanged.
    using Outcome = std::variant<QString, CaptureImportError, Error>;

    // Writes the content into `folder`, which must exist, under a name made by CaptureFileNaming. Run it
    // on a thread with an event loop (the main thread); it resumes there. `clock` times the download's
    // deadline and must outlive the task.
    static QCoro::Task<Outcome> materialize(WebCapturePayload payload, QString folder, Limits limits,
                                            Clock &clock);

    // Base64 text with characters outside the alphabet (line breaks, spaces) skipped; none when what is
    // left does not decode or decodes to nothing.
    static std::optional<QByteArray> decodeBase64(QByteArray text);
};

} // namespace tarvel
