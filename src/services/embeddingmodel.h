#pragma once

#include "platform/result.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace tarvel {

// One text-embedding model that can be downloaded and served. The catalogue is fixed.
struct EmbeddingModel {
    QString id; // also the name of the model's folder and the stored selection
    QString name;
    QString description;
    int sizeMB = 0;
    QString modelFile;
    QString huggingFaceRepo; // owner/name on the model hub
    int embeddingDimension = 0;

    static const QList<EmbeddingModel> &availableModels();
    static std::optional<EmbeddingModel> find(const QString &id);

    QJsonObject toJson() const;
    static Result<EmbeddingModel> fromJson(const QJsonObject &object);

    bool operator==(const EmbeddingModel &) const = default;
};

} // namespace tarvel
