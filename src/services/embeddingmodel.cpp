/*
 * Holds the built-in list of embedding models, looks them up by id and converts a model to and
 * from JSON. The list is the single source for find, whereas fromJson takes its values from the
 * object and does not compare them with the list.
 */
#include "services/embeddingmodel.h"

#include "platform/json.h"

namespace tarvel {

const QList<EmbeddingModel> &EmbeddingModel::availableModels() {
    // Built once, on the first call, and kept until the program ends, so the returned reference
    // stays valid. Values are given by position; swapping two of the strings would still compile.
    static const QList<EmbeddingModel> models{
        EmbeddingModel{QStringLiteral("embeddinggemma-300m"), QStringLiteral("Gemma - Search"),
                       QStringLiteral("Required for smart search"), 303,
                       QStringLiteral("embeddinggemma-300M-Q8_0.gguf"),
                       QStringLiteral("ggml-org/embeddinggemma-300M-GGUF"), 768},
    };
    return models;
}

std::optional<EmbeddingModel> EmbeddingModel::find(const QString &id) {
    // Ids are compared exactly, letter case included, and the caller gets a copy.
    for (const EmbeddingModel &model : availableModels()) {
        if (model.id == id)
            return model;
    }
    return std::nullopt;
}

QJsonObject EmbeddingModel::toJson() const {
    json::ObjectWriter writer;
    writer.set(QStringLiteral("id"), id);
    writer.set(QStringLiteral("name"), name);
    writer.set(QStringLiteral("description"), description);
    writer.set(QStringLiteral("sizeMB"), sizeMB);
    writer.set(QStringLiteral("modelFile"), modelFile);
    writer.set(QStringLiteral("huggingFaceRepo"), huggingFaceRepo);
    writer.set(QStringLiteral("embeddingDimension"), embeddingDimension);
    return writer.object();
}

Result<EmbeddingModel> EmbeddingModel::fromJson(const QJsonObject &object) {
    // The keys must stay the same as those toJson writes. All reads are made inside the callback,
    // so that the wrapper surrounds each of them.
    return json::catchDecodeError<EmbeddingModel>([&] {
        const json::ObjectReader reader(object);
        EmbeddingModel model;
        model.id = reader.string(QStringLiteral("id"));
        model.name = reader.string(QStringLiteral("name"));
        model.description = reader.string(QStringLiteral("description"));
        model.sizeMB = int(reader.integer(QStringLiteral("sizeMB")));
        model.modelFile = reader.string(QStringLiteral("modelFile"));
        model.huggingFaceRepo = reader.string(QStringLiteral("huggingFaceRepo"));
        model.embeddingDimension = int(reader.integer(QStringLiteral("embeddingDimension")));
        return model;
    });
}

} // namespace tarvel
