/*
 * Holds the fixed list of vision models and converts a model to and from JSON. The catalogue
 * entries are built by one helper that derives the file and repository names from a single size
 * text, so an entry cannot mix files of two sizes. Reading JSON fills a new model from the object
 * alone and does not consult the catalogue, so the result need not be one of its entries.
 */
#include "services/visionmodel.h"

#include "platform/json.h"

namespace tarvel {

namespace {

// With the size "4B" the weights are Qwen3VL-4B-Instruct-Q4_K_M.gguf and the repository is
// Qwen/Qwen3-VL-4B-Instruct-GGUF. Only the repository name has a hyphen before VL.
VisionModel qwen(const char *id, const char *name, const char *description, double sizeGB, const char *size) {
    const QString sizeText = QString::fromLatin1(size);
    // The values are matched to the fields by position. Several neighbours are strings, so
    // reordering the fields of VisionModel would still compile and silently swap them.
    return VisionModel{QString::fromLatin1(id),
                       QString::fromLatin1(name),
                       QString::fromLatin1(description),
                       sizeGB,
                       QStringLiteral("Qwen3VL-%1-Instruct-Q4_K_M.gguf").arg(sizeText),
                       QStringLiteral("mmproj-Qwen3VL-%1-Instruct-F16.gguf").arg(sizeText),
                       QStringLiteral("Qwen/Qwen3-VL-%1-Instruct-GGUF").arg(sizeText),
                       VisionModel::PromptTemplate::chatml};
}

} // namespace

const QList<VisionModel> &VisionModel::availableModels() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const QList<VisionModel> models{
        qwen("qwen3-vl-2b-q4", "Qwen - Small", "Fast and lightweight", 1.9, "2B"),
        qwen("qwen3-vl-4b-q4", "Qwen - Medium", "Balanced speed and quality", 3.3, "4B"),
        qwen("qwen3-vl-8b-q4", "Qwen - Large", "Highest quality, needs more RAM", 6.2, "8B"),
    };
    return models;
}

// Ids are compared exactly, case included. The caller gets a copy, and nothing for an unknown or
// empty id.
std::optional<VisionModel> VisionModel::find(const QString &id) {
    for (const VisionModel &model : availableModels()) {
        if (model.id == id)
            return model;
    }
    return std::nullopt;
}

QString VisionModel::formattedSize() const {
    if (sizeGB >= 1)
        return QString::asprintf("%.1f GB", sizeGB);
    // 0.3 gives "307 MB", as 0.3 × 1024 is 307.2 and the format drops the decimals.
    return QString::asprintf("%.0f MB", sizeGB * 1024);
}

QStringList VisionModel::files() const {
    QStringList names{modelFile};
    if (projectorFile)
        names.append(*projectorFile);
    return names;
}

// Whatever is not gemma is written as chatml, so a new template needs its own case here and in
// fromJson.
QString VisionModel::templateName(PromptTemplate promptTemplate) {
    return promptTemplate == PromptTemplate::gemma ? QStringLiteral("gemma") : QStringLiteral("chatml");
}

QJsonObject VisionModel::toJson() const {
    json::ObjectWriter writer;
    writer.set(QStringLiteral("id"), id);
    writer.set(QStringLiteral("name"), name);
    writer.set(QStringLiteral("description"), description);
    writer.set(QStringLiteral("sizeGB"), sizeGB);
    writer.set(QStringLiteral("modelFile"), modelFile);
    writer.setOptional(QStringLiteral("projectorFile"), projectorFile);
    writer.set(QStringLiteral("huggingFaceRepo"), huggingFaceRepo);
    writer.set(QStringLiteral("promptTemplate"), templateName(promptTemplate));
    return writer.object();
}

Result<VisionModel> VisionModel::fromJson(const QJsonObject &object) {
    return json::catchDecodeError<VisionModel>([&] {
        const json::ObjectReader reader(object);
        VisionModel model;
        model.id = reader.string(QStringLiteral("id"));
        model.name = reader.string(QStringLiteral("name"));
        model.description = reader.string(QStringLiteral("description"));
        model.sizeGB = reader.number(QStringLiteral("sizeGB"));
        model.modelFile = reader.string(QStringLiteral("modelFile"));
        model.projectorFile = reader.optionalString(QStringLiteral("projectorFile"));
        model.huggingFaceRepo = reader.string(QStringLiteral("huggingFaceRepo"));
        const QString templateText = reader.string(QStringLiteral("promptTemplate"));
        // The text must match what templateName writes exactly. An unknown one fails rather than
        // leaving the field at its default, chatml, which would hide the mismatch.
        if (templateText == QLatin1String("chatml"))
            model.promptTemplate = PromptTemplate::chatml;
        else if (templateText == QLatin1String("gemma"))
            model.promptTemplate = PromptTemplate::gemma;
        else
            reader.fail(QStringLiteral("promptTemplate"), QStringLiteral("unknown template ") + templateText);
        return model;
    });
}

} // namespace tarvel
