#pragma once

#include "platform/result.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tarvel {

class UserDefaults;

// The downloaded models of one catalogue on disk and the user's selection among them. A model counts as
// downloaded when every one of its files exists in <modelsDirectory>/<id>/ (existence only: sizes and
// partial downloads, which carry a ".part" suffix, play no part). Reads only the file system and the user
// defaults, so any thread may use it.
class ModelStore final {
public:
    struct Entry {
        QString id;
        QStringList files; // weights first
    };

    // `defaults` must outlive the store.
    ModelStore(QString modelsDirectory, UserDefaults &defaults, QString selectionKey, QList<Entry> catalogue);

    const QString &modelsDirectory() const { return m_modelsDirectory; }
    const QString &selectionKey() const { return m_selectionKey; }

    QString modelFolder(const QString &id) const;
    QString filePath(const QString &id, const QString &fileName) const;

    // False for an id outside the catalogue, even when such a folder exists.
    bool isModelDownloaded(const QString &id) const;
    // The path of the model's weights (its first file) once the model is downloaded.
    std::optional<QString> weightsFilePath(const QString &id) const;
    // The downloaded catalogue ids, in catalogue order, read afresh from the disk.
    QStringList downloadedModels() const;

    // The stored selection when that model is downloaded; otherwise the first downloaded model, stored as
    // the new selection; otherwise none, with the selection removed.
    std::optional<QString> resolveSelectedModelId() const;
    // The stored selection as it is, unchecked.
    std::optional<QString> storedSelectedModelId() const;
    void storeSelection(const QString &id) const;
    void removeSelection() const;

    // Removes the folder of the catalogue model `id` with all its files: true when there was one, an
    // error naming the folder when it could not be removed. Any other id names no folder and is left
    // alone, for such a text could reach outside the models folder.
    Result<bool> removeModelFolder(const QString &id) const;

private:
    const Entry *entry(const QString &id) const;

    QString m_modelsDirectory;
    UserDefaults &m_defaults;
    QString m_selectionKey;
    QList<Entry> m_catalogue;
};

} // namespace tarvel
