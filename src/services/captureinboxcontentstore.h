#pragma once

#include "model/webcapturepayload.h"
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

    // Decodes the payload's Base64 content once into a new file, which is complete and on the disk when
    // this returns, and removes the content from the payload. None, with the payload unchanged, when there
    // is no folder or no content, when the content does not decode (the import reports that) or when the
    // file cannot be written (a console line; the payload then keeps its content, so nothing is lost).
    std::optional<Uuid> takeContent(WebCapturePayload &payload);

    QString filePath(const Uuid &contentID) const;
    void remove(const Uuid &contentID);
    // Removes the content files of ids not in `kept`: those a crash left behind between writing a capture's
    // content and saving the state that refers to it, or between saving the state that no longer does and
    // removing the file.
    void removeAllExcept(const QSet<Uuid> &kept);

private:
    const QString m_folder;
};

} // namespace tarvel
