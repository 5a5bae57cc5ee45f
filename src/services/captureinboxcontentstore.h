#pragma once

#include "model/webcapturepayload.h"
#include "model/webcapturerequestbody.h"
#include "platform/uuid.h"

#include <QSet>
#include <QString>

#include <optional>

namespace tarvel {

// The decoded content of the captures in the inbox, one file per capture in a folder of its own beside
// the inbox's state file. The state file then refers to a capture's content by id instead of carrying
// it as Base64, so saving the state stays small and quick however large the captures are. Files are
// named by a fresh id ("<ID>.content"), never by anything the sender chose, and are the owner's alone.
class CaptureInboxContentStore final {
public:
    // No folder: nothing is stored, and captures keep their content in their payload.
    explicit CaptureInboxContentStore(QString folder);

    static QString folderName() { return QStringLiteral("capture-inbox-content"); }

    // Decodes the capture's Base64 content once into a new file, which is complete and on the disk when
    // this returns, and removes the content from the capture. None, with the capture unchanged, when there
    // is no folder or no content, when the content does not decode (the import reports that) or when the
    // file cannot be written (a console line; the capture then keeps its content, so nothing is lost).
    // Content held as bytes apart from the payload is decoded in those bytes when it is in the usual form.
    std::optional<Uuid> takeContent(WebCaptureRequestBody &capture);
    std::optional<Uuid> takeContent(WebCapturePayload &payload);

    QString filePath(const Uuid &contentID) const;
    void remove(const Uuid &contentID);
    // Removes the content files of ids not in `kept`: those a crash left behind between writing a capture's
    // content and saving the state that refers to it, or between saving the state that no longer does and
    // removing the file.
    void removeAllExcept(const QSet<Uuid> &kept);

private:
    // The content of Base64 `text`. Text in the usual form is decoded in its own bytes, taken from `text`
    // (then empty); other text is decoded into new bytes and left as it was.
    static std::optional<QByteArray> decodeTaking(QByteArray &text);
    // The file of a new id, written to a temporary file, flushed to the disk and renamed into place; none
    // (a console line) when it cannot be written.
    std::optional<Uuid> write(const QByteArray &content);

    const QString m_folder;
};

} // namespace tarvel
