/*
 * Answers questions about models from the catalogue in memory and the files on disk, and keeps the
 * selection under one key of the user defaults. No answer is cached, so files added or removed by
 * others show in the next call. entry() is the gate: for an unknown id the download check, the
 * weights path and the removal all stop before touching the disk.
 */
#include "services/modelstore.h"

#include "platform/userdefaults.h"

#include <QDir>
#include <QFileInfo>

namespace tarvel {

ModelStore::ModelStore(QString modelsDirectory, UserDefaults &defaults, QString selectionKey,
                       QList<Entry> catalogue)
    : m_modelsDirectory(std::move(modelsDirectory))
    , m_defaults(defaults)
    , m_selectionKey(std::move(selectionKey))
    , m_catalogue(std::move(catalogue)) {
}

// Only joins text; the id is not checked against the catalogue and no folder is created.
QString ModelStore::modelFolder(const QString &id) const {
    return m_modelsDirectory + QLatin1Char('/') + id;
}

QString ModelStore::filePath(const QString &id, const QString &fileName) const {
    return modelFolder(id) + QLatin1Char('/') + fileName;
}

// The pointer leads into m_catalogue and must not outlive the store. With duplicate ids the first
// entry wins.
const ModelStore::Entry *ModelStore::entry(const QString &id) const {
    for (const Entry &candidate : m_catalogue) {
        if (candidate.id == id)
            return &candidate;
    }
    return nullptr;
}

Result<bool> ModelStore::removeModelFolder(const QString &id) const {
    const QString folder = modelFolder(id);
    if (!entry(id) || !QFileInfo::exists(folder))
        return false;
    // removeRecursively() keeps going past a file it cannot delete, so after a failure part of the
    // model may be gone.
    if (!QDir(folder).removeRecursively())
        return Result<bool>::failure(QStringLiteral("Could not remove ") + folder);
    return true;
}

bool ModelStore::isModelDownloaded(const QString &id) const {
    const Entry *model = entry(id);
    if (!model)
        return false;
    // An entry without files passes this loop and counts as downloaded, which is why
    // weightsFilePath() tests for an empty list before taking the first.
    for (const QString &file : model->files) {
        if (!QFileInfo::exists(filePath(id, file)))
            return false;
    }
    return true;
}

std::optional<QString> ModelStore::weightsFilePath(const QString &id) const {
    const Entry *model = entry(id);
    if (!model || model->files.isEmpty() || !isModelDownloaded(id))
        return std::nullopt;
    return filePath(id, model->files.first());
}

QStringList ModelStore::downloadedModels() const {
    QStringList ids;
    for (const Entry &model : m_catalogue) {
        if (isModelDownloaded(model.id))
            ids.append(model.id);
    }
    return ids;
}

// Although const, this can write the user defaults: with b stored but only a and c on disk, it
// stores and returns a.
std::optional<QString> ModelStore::resolveSelectedModelId() const {
    const std::optional<QString> stored = storedSelectedModelId();
    if (stored && isModelDownloaded(*stored))
        return stored;
    const QStringList downloaded = downloadedModels();
    if (downloaded.isEmpty()) {
        removeSelection();
        return std::nullopt;
    }
    storeSelection(downloaded.first());
    return downloaded.first();
}

std::optional<QString> ModelStore::storedSelectedModelId() const {
    const std::optional<QString> stored = m_defaults.string(m_selectionKey);
    // An empty stored text counts as no selection.
    if (!stored || stored->isEmpty())
        return std::nullopt;
    return stored;
}

void ModelStore::storeSelection(const QString &id) const {
    m_defaults.set(m_selectionKey, id);
}

void ModelStore::removeSelection() const {
    m_defaults.remove(m_selectionKey);
}

} // namespace tarvel
