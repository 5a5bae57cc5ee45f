/*
 * Decides whether a failed analysis may be tried again, and turns the failure into JSON text and
 * back. Each cause compares only the facts that could change its outcome: the model, the file, or
 * nothing. Encoding and decoding share one set of cause texts, and text that cannot be decoded
 * gives no failure instead of an error.
 */
#include "model/analysisfailure.h"

#include "model/valuehasher.h"
#include "platform/json.h"

#include <QJsonDocument>

#include <algorithm>
#include <iterator>

namespace tarvel {

namespace {

const QString causeKey = QStringLiteral("cause");
const QString fileCause = QStringLiteral("file");
const QString modelCause = QStringLiteral("model");
const QString serverCause = QStringLiteral("server");

// The causes decode() tries. One left out here would still be encoded, but its text would be
// refused on reading.
constexpr AnalysisFailure::Cause causes[] = {AnalysisFailure::Cause::model, AnalysisFailure::Cause::file,
                                             AnalysisFailure::Cause::server};

QString causeText(AnalysisFailure::Cause cause) {
    switch (cause) {
    case AnalysisFailure::Cause::file:
        return fileCause;
    case AnalysisFailure::Cause::server:
        return serverCause;
    case AnalysisFailure::Cause::model:
        break;
    }
    return modelCause;
}

} // namespace

bool AnalysisFailure::isWorthRetrying(const std::optional<QString> &currentModelId, qint64 currentFileSize,
                                      qint64 currentFileModifiedAtMs) const {
    switch (cause) {
    case Cause::file:
        // Either difference is enough, so an edit that keeps the size still counts through its
        // time. A file unreadable at the failure (size -1) is worth a retry once its size can be
        // read.
        return currentFileSize != fileSize || currentFileModifiedAtMs != fileModifiedAtMs;
    case Cause::model:
        // No selected model compares as the empty id, so a failure recorded without a model waits
        // until one is selected.
        return currentModelId.value_or(QString()) != modelId;
    case Cause::server:
        break;
    }
    return true;
}

QByteArray AnalysisFailure::encoded() const {
    json::ObjectWriter writer;
    writer.set(QStringLiteral("reason"), reason);
    writer.set(causeKey, causeText(cause));
    writer.set(QStringLiteral("modelId"), modelId);
    writer.set(QStringLiteral("fileSize"), fileSize);
    writer.set(QStringLiteral("fileModifiedAtMs"), fileModifiedAtMs);
    return QJsonDocument(writer.object()).toJson(QJsonDocument::Compact);
}

std::optional<AnalysisFailure> AnalysisFailure::decode(const QByteArray &text) {
    const Result<AnalysisFailure> decoded =
        json::decodeObject<AnalysisFailure>(text, [](const json::ObjectReader &reader) {
            const QString text = reader.string(causeKey);
            // Looks the text up through causeText(), so reading cannot drift from the spelling
            // that encoded() writes. The match is exact, case included.
            const auto cause = std::find_if(std::begin(causes), std::end(causes),
                                            [&text](Cause known) { return causeText(known) == text; });
            if (cause == std::end(causes))
                throw json::DecodeError(reader.keyPath(causeKey), QStringLiteral("unknown cause"));
            return AnalysisFailure{reader.string(QStringLiteral("reason")), *cause,
                                   reader.string(QStringLiteral("modelId")),
                                   reader.integer(QStringLiteral("fileSize")),
                                   reader.integer(QStringLiteral("fileModifiedAtMs"))};
        });
    return decoded ? std::optional(*decoded) : std::nullopt;
}

// Covers the same five fields as the defaulted equality, so equal failures hash alike.
size_t qHash(const AnalysisFailure &failure, size_t seed) {
    return hashFields(seed, failure.reason, failure.cause, failure.modelId, failure.fileSize,
                      failure.fileModifiedAtMs);
}

} // namespace tarvel
