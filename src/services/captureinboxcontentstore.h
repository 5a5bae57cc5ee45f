#pragma once

#include "platform/result.h"
#include "services/captureinboxstate.h"

#include <QString>

namespace tarvel {

// The content files an earlier version of the inbox kept in a folder beside its state file, one per
// capture sent as Base64 ("<ID>.content", decoded), while the state referred to each by id. The inbox
// now keeps the content in the state file itself: on load it puts the content of such files back into
// the captures, and once a state holding it is saved the files go.
class CaptureInboxContentStore final {
public:
    // No folder: there are no content files.
    explicit CaptureInboxContentStore(QString folder);

    static QString folderName() { return QStringLiteral("capture-inbox-content"); }

    // Puts the content of every capture that refers to a content file back into its payload, as Base64,
    // and clears the reference. Fails, with `state` unchanged, when a file cannot be read: the captures
    // would lose their content. True when any capture referred to a file.
    Result<bool> putContentBack(CaptureInboxState &state) const;
    // Removes the content files and then the folder when it is empty. Only files of the inbox's own
    // naming go: anything else in the folder is not the inbox's to remove.
    void removeAll() const;

private:
    QString filePath(const Uuid &contentID) const;

    const QString m_folder;
};

} // namespace tarvel
