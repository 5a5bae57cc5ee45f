#pragma once

#include "platform/result.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace tarvel {

// One vision-language model that can be downloaded and served. The catalogue is fixed.
struct VisionModel {
    enum class PromptTemplate { chatml, gemma };

    QString id;   // also the name of the model's folder and the stored selection
    QString name; // display name
    QString description;
    double sizeGB = 0; // download size in GiB: shown, and the progress total before real sizes are known
    QString modelFile;
    std::optional<QString> projectorFile; // the multimodal projector, part of the model when present
    QString huggingFaceRepo;
    PromptTemplate promptTemplate = PromptTemplate::chatml;

    // The catalogue, small to large; every list of models follows this order.
    static const QList<VisionModel> &availableModels();
    static std::optional<VisionModel> find(const QString &id);

    // "3.3 GB" from 1 GiB up, else "307 MB".
    QString formattedSize() const;
    // The files of the model, weights first.
    QStringList files() const;

    static QString templateName(PromptTemplate promptTemplate); // "chatml" or "gemma"
    QJsonObject toJson() const;
    static Result<VisionModel> fromJson(const QJsonObject &object);

    bool operator==(const VisionModel &) const = default;
};

} // namespace tarvel
