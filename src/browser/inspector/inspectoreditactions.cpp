/*
 * Turns what the inspector's sections report into changes of the library, the clipboard and the
 * analysis queue. Field edits all pass through edit(), which fetches the stored asset, lets a
 * small function change it and saves it only if that function agrees. Renaming goes another way,
 * through the library's own rename, and judges the result by reading the asset back. Copying and
 * queueing can finish after the call has returned, so their outcome arrives by callback or prompt
 * instead of the return value.
 */
#include "browser/inspector/inspectoreditactions.h"

#include "browser/grid/desktopservices.h"
#include "browser/grid/picturecopy.h"
#include "library/assetlookup.h"
#include "library/librarymanager.h"
#include "library/soundplayer.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/sentencetext.h"
#include "platform/taskhandle.h"
#include "storage/pathcomponent.h"

#include <QFileInfo>
#include <QPointer>

namespace tarvel {

namespace {

// Removes every occurrence of `id`; true when the list held it.
bool removeAll(QList<Uuid> &ids, const Uuid &id) { return ids.removeAll(id) > 0; }

// Names longer than this are cut short in the message, so that it stays readable.
constexpr qsizetype shownNameLength = 60;

// The ellipsis counts towards the limit: a name of 61 characters becomes its first 59 and “…”, 60
// in all, while one of exactly 60 is shown whole.
QString shownName(const QString &name) {
    return name.size() <= shownNameLength ? name : name.left(shownNameLength - 1) + QStringLiteral("…");
}

// Why the library did not give the file `name` with the asset's `extension`: a sentence for the user.
QString renameRefusalReason(const QString &name, const QString &extension) {
    // The reason is worked out from the name after the refusal, the most specific causes first;
    // the last return is what remains when the name itself breaks neither rule.
    if (name.contains(QLatin1Char('/')) || name.contains(QChar::Null) || name == QStringLiteral(".") ||
        name == QStringLiteral(".."))
        return QStringLiteral("A name cannot contain “/”, nor be “.” or “..”.");
    // Measured in UTF-8 bytes, not characters, with the dot and extension counted: 100 times “é”
    // with “png” makes 200 + 1 + 3 = 204 bytes.
    const QString fileName = extension.isEmpty() ? name : name + QLatin1Char('.') + extension;
    if (fileName.toUtf8().size() > maxFileNameBytes)
        return QStringLiteral("The name is too long: a file name holds at most %1 bytes, its extension included.")
            .arg(maxFileNameBytes);
    return QStringLiteral("The file could not be renamed. Check that the library's folder can be written to.");
}

// Why the file was not renamed, in the system's words.
QString fileRefusalReason(const QString &systemReason) {
    // The sentence brings its own full stop, so one at the end of the system's text is taken off
    // first.
    return QStringLiteral("The file could not be renamed: %1.").arg(withoutFinalStop(systemReason));
}

} // namespace

InspectorEditActions::InspectorEditActions(AssetGridServices services, QObject *parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_pictureCopy(new PictureCopy(m_services.desktop, m_services.prompts, this)) {
}

std::optional<Asset> InspectorEditActions::currentAsset(const Uuid &assetID) const {
    return assetWithID(m_services.library.assets.get(), assetID);
}

// None means either that the asset is gone or that `change` declined; callers cannot tell the two
// apart. `change` works on a copy, so whatever it did before returning false is dropped.
std::optional<Asset> InspectorEditActions::edit(const Uuid &assetID, const std::function<bool(Asset &)> &change) {
    std::optional<Asset> asset = currentAsset(assetID);
    if (!asset || !change(*asset))
        return std::nullopt;
    // Stamped only after `change` has agreed, so an edit that alters nothing does not make the
    // asset look newly modified.
    asset->dateModified = m_services.clock.now();
    m_services.library.updateAsset(*asset);
    return asset;
}

// ---- Edits of one field ----

std::optional<Asset> InspectorEditActions::toggleFavorite(const Uuid &assetID) {
    // Flips the stored value, not the one the caller shows: if the two differ, the returned asset
    // tells which state now holds.
    return edit(assetID, [](Asset &asset) {
        asset.isFavorite = !asset.isFavorite;
        return true;
    });
}

std::optional<Asset> InspectorEditActions::setNotes(const Uuid &assetID, const QString &notes) {
    return edit(assetID, [&notes](Asset &asset) {
        if (asset.notes == notes)
            return false;
        asset.notes = notes;
        return true;
    });
}

std::optional<Asset> InspectorEditActions::addTag(const Uuid &assetID, const Uuid &tagID) {
    return edit(assetID, [&tagID](Asset &asset) {
        if (asset.tagIDs.contains(tagID))
            return false;
        asset.tagIDs.append(tagID);
        return true;
    });
}

std::optional<Asset> InspectorEditActions::removeTag(const Uuid &assetID, const Uuid &tagID) {
    return edit(assetID, [&tagID](Asset &asset) {
        removeAll(asset.tagIDs, tagID);
        // Saved and stamped even when nothing was removed, so a section showing an outdated chip
        // gets the stored asset back to redraw from.
        return true;
    });
}

std::optional<Asset> InspectorEditActions::addFolder(const Uuid &assetID, const Uuid &folderID) {
    return edit(assetID, [&folderID](Asset &asset) {
        if (asset.folderIDs.contains(folderID))
            return false;
        asset.folderIDs.append(folderID);
        return true;
    });
}

std::optional<Asset> InspectorEditActions::removeFolder(const Uuid &assetID, const Uuid &folderID) {
    return edit(assetID, [&folderID](Asset &asset) {
        removeAll(asset.folderIDs, folderID);
        return true;
    });
}

std::optional<Asset> InspectorEditActions::clearAnalysis(const Uuid &assetID) {
    return edit(assetID, [](Asset &asset) {
        // The optional texts go back to none, and the fields below are emptied. A new field filled
        // by the analysis must be added here too, or it outlives the clearing.
        for (OptionalText *field : {&asset.aiPlatform, &asset.aiSurface, &asset.aiScreenType,
                                    &asset.aiContentSubtype, &asset.aiColorScheme, &asset.aiNavPattern,
                                    &asset.aiCaption, &asset.aiConfidence, &asset.aiModelId})
            field->reset();
        asset.aiProcessedAt.reset();
        asset.aiComponentsCore.clear();
        asset.aiComponentsFree.clear();
        asset.uiElementTags.clear();
        asset.highLevelTags.clear();
        asset.aiSummary.clear();
        asset.aiLabels.clear();
        return true;
    });
}

// ---- Tags and folders made from a picker ----

std::optional<Asset> InspectorEditActions::createTag(const std::optional<Uuid> &assetID, const QString &name,
                                                     TagColor color) {
    // Made before the asset is looked at, so the tag stays in the library even when there is no
    // asset to attach it to and none comes back.
    const Tag tag = m_services.library.createTag(name, color);
    if (!assetID)
        return std::nullopt;
    // Attached whether or not the asset already has it, so the caller always learns the stored asset.
    return edit(*assetID, [&tag](Asset &asset) {
        if (!asset.tagIDs.contains(tag.id))
            asset.tagIDs.append(tag.id);
        return true;
    });
}

std::optional<Asset> InspectorEditActions::createFolder(const std::optional<Uuid> &assetID, const QString &name) {
    m_services.library.createFolder(name);
    if (!assetID)
        return std::nullopt;
    // The library appends new folders: the last of that exact name is the one just made (or, when one of
    // the same name was made elsewhere meanwhile, the newest).
    const QList<Folder> &folders = m_services.library.folders.get();
    // Searched from the end: with folders named “A”, “B”, “A”, asking for “A” finds the third.
    const auto folder = std::find_if(folders.crbegin(), folders.crend(),
                                     [&name](const Folder &candidate) { return candidate.name == name; });
    if (folder == folders.crend())
        return std::nullopt;
    // The id is copied into the function, so the edit does not depend on an iterator into the
    // library's list.
    return edit(*assetID, [id = folder->id](Asset &asset) {
        if (!asset.folderIDs.contains(id))
            asset.folderIDs.append(id);
        return true;
    });
}

// ---- Rename ----

std::optional<Asset> InspectorEditActions::rename(const Uuid &assetID, const QString &newName) {
    // Kept from before the attempt, because the failure message needs the old name and the old
    // file's extension.
    const std::optional<Asset> before = currentAsset(assetID);
    if (!before)
        return std::nullopt;
    const QString name = newName.trimmed();
    // The file moves once the library has stored the new name; a file the system then refuses to move is
    // told on the same card, the asset keeping its name.
    const auto tellFileRefused = [self = QPointer<InspectorEditActions>(this), before = *before,
                                  name](const QString &reason) {
        // The refusal can come after this object has been destroyed; then there is nobody left to
        // show it.
        if (self)
            self->showRenameFailed(before, name, fileRefusalReason(reason));
    };
    // A reason returned here is a file refusal known at once; a later one comes through the
    // callback.
    const std::optional<QString> fileRefused = m_services.library.renameAsset(*before, name, tellFileRefused);
    // A name the library refuses is told only on the console; what it stored tells.
    std::optional<Asset> after = currentAsset(assetID);
    // Compared with the trimmed name, the one given to the library: “ Logo ” is stored as “Logo”
    // and counts as done. Entering the name the asset already has succeeds as well.
    if (after && after->name == name)
        return after;
    showRenameFailed(*before, name,
                     fileRefused ? fileRefusalReason(*fileRefused)
                                 : renameRefusalReason(name, QFileInfo(before->filePath).suffix()));
    return std::nullopt;
}

void InspectorEditActions::showRenameFailed(const Asset &before, const QString &name, const QString &reason) {
    // All three texts go into one arg() call, which fills the places in a single pass; chained
    // calls would also replace a “%2” that is part of a file name.
    m_services.prompts.showError(QStringLiteral("InspectorRenameFailed"), QStringLiteral("Couldn't Rename"),
                                 QStringLiteral("“%1” could not be renamed to “%2”. %3")
                                     .arg(shownName(before.nameWithoutExtension()), shownName(name), reason));
}

// ---- The desktop ----

bool InspectorEditActions::copyToClipboard(const Uuid &assetID, std::function<void()> onCopied) {
    const std::optional<Asset> asset = currentAsset(assetID);
    const std::optional<QUrl> file = asset ? m_services.library.assetFileURL(*asset) : std::nullopt;
    if (!file)
        return false;
    // Shared by both paths below: run at once for a file that is not a picture, and handed to
    // PictureCopy for one that is.
    const auto copied = [this, onCopied = std::move(onCopied)] {
        m_services.sounds.play(SoundEvent::copySuccess);
        if (onCopied)
            onCopied();
    };
    const PictureCopy::File copiedFile = PictureCopy::fileOf(*asset, *file);
    if (!copiedFile.isPicture) {
        m_services.desktop.copyFiles({*file}, QImage());
        copied();
        return true;
    }
    // Here true says only that the copy was handed over; `onCopied` is what tells the caller that
    // it is done.
    m_pictureCopy->copy({copiedFile}, copied);
    return true;
}

void InspectorEditActions::revealInFileManager(const Uuid &assetID) {
    const std::optional<Asset> asset = currentAsset(assetID);
    if (const std::optional<QUrl> file = asset ? m_services.library.assetFileURL(*asset) : std::nullopt)
        m_services.desktop.revealFiles({*file});
}

// ---- The analysis queue ----

void InspectorEditActions::regenerateAnalysis(const std::optional<Asset> &asset) {
    if (!asset) {
        Console::print(QStringLiteral("❌ AI Regen: No current asset"));
        return;
    }
    Console::print(QStringLiteral("🚀 AI Regen: Adding ") + asset->name + QStringLiteral(" to processing queue"));
    // The answer comes later, so the task holds a guarded pointer to this object and only the
    // asset's id, not a copy that could go stale.
    startTask(this, [self = QPointer<InspectorEditActions>(this), id = asset->id]() -> QCoro::Task<void> {
        LibraryManager &library = self->m_services.library;
        QSet<Uuid> ids{id};
        const bool queued = co_await library.regenerateAITags(std::move(ids));
        // Checked again after the wait, during which this object may have been deleted.
        if (self && !queued)
            self->m_services.prompts.showVisionModelRequired();
    });
}

void InspectorEditActions::cancelAnalysis(const std::optional<Asset> &asset) {
    if (!asset) {
        Console::print(QStringLiteral("❌ AI Remove: No current asset"));
        return;
    }
    Console::print(QStringLiteral("🛑 AI Remove: Removing ") + asset->name +
                   QStringLiteral(" from processing queue"));
    // Only the id matters to the library; the name serves the console line.
    m_services.library.cancelVisionProcessing(asset->id);
}

} // namespace tarvel
