#pragma once

#include "browser/grid/assetgridservices.h"
#include "model/asset.h"
#include "model/tagcolor.h"
#include "platform/uuid.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace tarvel {

class PictureCopy;

// What the inspector does with every edit its sections and pickers report. Each edit names the asset by
// id, takes the library's current copy of that asset at the moment it saves, changes only its own
// field(s), stamps dateModified with the clock's now and stores the copy with LibraryManager::updateAsset.
// So a favourite toggled while a notes save is pending never writes old notes back, and a notes save
// never undoes a rename or a tag added meanwhile. An edit of an asset that is no longer in the library
// changes nothing and returns none; otherwise it returns the asset as stored, for the caller's sections.
//
// A main-thread object; all of `services` must outlive it.
class InspectorEditActions final : public QObject {
    Q_OBJECT

public:
    explicit InspectorEditActions(AssetGridServices services, QObject *parent = nullptr);

    // ---- Edits of one field ----
    std::optional<Asset> toggleFavorite(const Uuid &assetID);
    // Notes equal to the stored ones are not saved (none comes back).
    std::optional<Asset> setNotes(const Uuid &assetID, const QString &notes);
    // Appends the tag; an asset that already has it is not saved (none comes back).
    std::optional<Asset> addTag(const Uuid &assetID, const Uuid &tagID);
    // Removes every occurrence of the tag; saved even when the asset lacked it.
    std::optional<Asset> removeTag(const Uuid &assetID, const Uuid &tagID);
    std::optional<Asset> addFolder(const Uuid &assetID, const Uuid &folderID);
    std::optional<Asset> removeFolder(const Uuid &assetID, const Uuid &folderID);
    // Forgets what the vision analysis said (the recognised text, the embedding and the palette stay).
    std::optional<Asset> clearAnalysis(const Uuid &assetID);

    // ---- Tags and folders made from a picker ----
    // Creates the tag in the library, then attaches it to the asset when one is given.
    std::optional<Asset> createTag(const std::optional<Uuid> &assetID, const QString &name, TagColor color);
    // Creates the folder, then attaches the newest folder of that exact name to the asset when one is given.
    std::optional<Asset> createFolder(const std::optional<Uuid> &assetID, const QString &name);

    // ---- Rename ----
    // Renames the asset and its file through the library, which refuses names that are not one file name
    // ("/", the null character, "." or ".."). A rename that did not happen is shown to the user and none
    // comes back; the caller then shows the stored name again. A file the system refuses to move once the
    // library has stored the name is shown too, when the refusal comes, the asset keeping its name.
    std::optional<Asset> rename(const Uuid &assetID, const QString &newName);

    // ---- The desktop ----
    // Puts the asset on the clipboard: its file (text/uri-list and the file managers' format) and, but for a
    // video, its picture, once decoded off the window's thread (PictureCopy); then plays the copy sound and
    // runs `onCopied`. A picture that does not decode copies nothing and is told in the window. False, with
    // nothing done, without an open library or a readable stored path.
    bool copyToClipboard(const Uuid &assetID, std::function<void()> onCopied = {});
    // Shows the asset's file selected in the file manager.
    void revealInFileManager(const Uuid &assetID);

    // ---- The analysis queue ----
    // Queues the asset for a new analysis; without a vision model the user is told one is needed.
    void regenerateAnalysis(const std::optional<Asset> &asset);
    // Withdraws the asset from the analysis queue.
    void cancelAnalysis(const std::optional<Asset> &asset);

private:
    // The edit of the library's current copy of the asset: `change` edits it and says whether to save.
    std::optional<Asset> edit(const Uuid &assetID, const std::function<bool(Asset &)> &change);
    std::optional<Asset> currentAsset(const Uuid &assetID) const;
    // The card that tells why `before` was not renamed to `name`.
    void showRenameFailed(const Asset &before, const QString &name, const QString &reason);

    AssetGridServices m_services;
    PictureCopy *m_pictureCopy; // a child
};

} // namespace tarvel
