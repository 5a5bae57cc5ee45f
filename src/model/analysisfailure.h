#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace tarvel {

// Why an asset's last vision analysis failed, kept with the asset (and in its row) until an analysis of it
// succeeds: the reason the inspector shows after a relaunch too, and what caused the failure, which decides
// when the analysis is tried again without the user asking. A failure the model caused (a server error, a
// time-out, an answer that is no analysis) may pass with another model; one the file caused (no image the
// model can read, a drawing stopped at its limit, a request refused) comes again until the file changes (its
// size and modification time at the failure tell) or a drawing's thumbnail is drawn; one where no model ran
// (no server, no model, a server that did not start) may pass at any later try.
struct AnalysisFailure {
    enum class Cause { model, file, server };

    QString reason;
    Cause cause = Cause::model;
    QString modelId;             // the model selected when it failed; empty when there was none
    qint64 fileSize = -1;        // of the asset's file at the failure; -1 when it could not be read
    qint64 fileModifiedAtMs = 0; // since the epoch

    // Whether an analysis may be started again without the user asking, now that `currentModelId` is the
    // selected model and the file has `currentFileSize` and `currentFileModifiedAtMs`.
    bool isWorthRetrying(const std::optional<QString> &currentModelId, qint64 currentFileSize,
                         qint64 currentFileModifiedAtMs) const;

    // The compact JSON text the database keeps; one that does not decode reads as no failure, so that a
    // row written by another version never costs the asset.
    QByteArray encoded() const;
    static std::optional<AnalysisFailure> decode(const QByteArray &text);

    bool operator==(const AnalysisFailure &) const = default;
};

size_t qHash(const AnalysisFailure &failure, size_t seed = 0);

} // namespace tarvel
