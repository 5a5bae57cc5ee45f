#include "services/captureinboxcontentstore.h"

#include "library/capturecontent.h"
#include "model/webcapturebase64.h"
#include "platform/console.h"
#include "platform/fileio.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <utility>

namespace tarvel {

namespace {

const QLatin1String contentSuffix(".content");

} // namespace

CaptureInboxContentStore::CaptureInboxContentStore(QString folder)
    : m_folder(std::move(folder)) {
}

std::optional<Uuid> CaptureInboxContentStore::takeContent(WebCaptureRequestBody &capture) {
    if (!capture.base64Content)
        return takeContent(capture.payload);
    QByteArray &text = *capture.base64Content;
    if (m_folder.isEmpty() || text.isEmpty())
        return std::nullopt;
    const std::optional<QByteArray> content = decodeTaking(text);
    if (!content)
        return std::nullopt;
    const std::optional<Uuid> contentID = write(*content);
    if (!contentID) {
        // Text decoded in place was in the one form that encodes back to exactly itself.
        if (text.isEmpty())
            text = content->toBase64();
        return std::nullopt;
    }
    capture.base64Content.reset();
    return contentID;
}

std::optional<Uuid> CaptureInboxContentStore::takeContent(WebCapturePayload &payload) {
    if (m_folder.isEmpty() || !payload.blobBase64 || payload.blobBase64->isEmpty())
        return std::nullopt;
    QByteArray text = payload.blobBase64->toLatin1();
    const std::optional<QByteArray> content = decodeTaking(text);
    if (!content)
        return std::nullopt;
    const std::optional<Uuid> contentID = write(*content);
    if (contentID)
        payload.blobBase64.reset();
    return contentID;
}

std::optional<QByteArray> CaptureInboxContentStore::decodeTaking(QByteArray &text) {
    if (WebCaptureBase64::decodeInPlace(text))
        return std::exchange(text, QByteArray());
    return CaptureContent::decodeBase64(text);
}

std::optional<Uuid> CaptureInboxContentStore::write(const QByteArray &content) {
    const Uuid contentID = Uuid::create();
    QDir().mkpath(m_folder);
    // Once the state refers to it, the content survives a crash.
    const VoidResult written = fileio::writeFileAtomically(filePath(contentID), content, fileio::ownerOnly);
    if (!written) {
        Console::print(QStringLiteral("⚠️ Could not store a capture's content apart: ") +
                       written.error() + QStringLiteral("; it stays in the capture inbox file"));
        return std::nullopt;
    }
    return contentID;
}

QString CaptureInboxContentStore::filePath(const Uuid &contentID) const {
    return QDir(m_folder).filePath(contentID.toString() + contentSuffix);
}

void CaptureInboxContentStore::remove(const Uuid &contentID) {
    if (!m_folder.isEmpty())
        QFile::remove(filePath(contentID));
}

void CaptureInboxContentStore::removeAllExcept(const QSet<Uuid> &kept) {
    if (m_folder.isEmpty())
        return;
    const QDir folder(m_folder);
    for (const QString &name : folder.entryList({QStringLiteral("*") + contentSuffix}, QDir::Files)) {
        const std::optional<Uuid> id = Uuid::parse(QStringView(name).chopped(contentSuffix.size()));
        // Only files of our own naming: anything else in the folder is not ours to remove.
        if (id && !kept.contains(*id))
            QFile::remove(folder.filePath(name));
    }
}

} // namespace tarvel
