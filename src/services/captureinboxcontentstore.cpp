/*
 * Moves capture content from separate files back into the in-memory inbox state, then clears the
 * files away. Putting content back only reads, so the files stay on disk until the caller asks for
 * their removal, which must wait until the restored state is saved.
 */
#include "services/captureinboxcontentstore.h"

#include "platform/fileio.h"

#include <QDir>
#include <QFile>

#include <utility>

namespace tarvel {

namespace {

const QLatin1String contentSuffix(".content");

// The content of one capture: as large as a capture may be.
constexpr qint64 maxContentFileSize = 1LL << 30;

} // namespace

CaptureInboxContentStore::CaptureInboxContentStore(QString folder)
    : m_folder(std::move(folder)) {
}

Result<bool> CaptureInboxContentStore::putContentBack(CaptureInboxState &state) const {
    // Work goes into a copy, so a failure at a later capture discards those already restored.
    CaptureInboxState restored = state;
    bool referred = false;
    // Generic because pending and failed captures are different types sharing the two fields used
    // here.
    const auto restore = [&](auto &capture) -> VoidResult {
        if (!capture.contentID)
            return success();
        referred = true;
        if (m_folder.isEmpty())
            return VoidResult::failure(QStringLiteral("no folder for the content of capture ") +
                                       capture.payload.captureID);
        const Result<QByteArray> content = fileio::readFile(filePath(*capture.contentID), maxContentFileSize);
        if (!content)
            return VoidResult::failure(content.error());
        capture.payload.blobBase64 = QString::fromLatin1(content->toBase64());
        capture.contentID.reset();
        return success();
    };
    for (QueuedCapture &capture : restored.pending) {
        if (const VoidResult done = restore(capture); !done)
            return Result<bool>::failure(done.error());
    }
    for (FailedCapture &capture : restored.failed) {
        if (const VoidResult done = restore(capture); !done)
            return Result<bool>::failure(done.error());
    }
    state = std::move(restored);
    return referred;
}

void CaptureInboxContentStore::removeAll() const {
    // An empty path would make QDir mean the working directory, and its files would be searched.
    if (m_folder.isEmpty())
        return;
    QDir folder(m_folder);
    for (const QString &name : folder.entryList({QStringLiteral("*") + contentSuffix}, QDir::Files)) {
        // Chopping the 8 characters of the suffix must leave an ID: "notes.content" leaves "notes"
        // and stays.
        if (Uuid::parse(QStringView(name).chopped(contentSuffix.size())))
            folder.remove(name);
    }
    QDir().rmdir(m_folder); // only when nothing else is left in it
}

QString CaptureInboxContentStore::filePath(const Uuid &contentID) const {
    return QDir(m_folder).filePath(contentID.toString() + contentSuffix);
}

} // namespace tarvel
