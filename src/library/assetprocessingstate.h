#pragma once

#include <QString>

namespace tarvel {

// Where one asset stands in the vision analysis. Held in memory only, never stored. Two states are equal
// when they are the same kind; two failures only when their reasons are equal too.
class AssetProcessingState final {
public:
    enum class Kind { idle, queued, processing, completed, failed };

    AssetProcessingState() = default; // idle

    static AssetProcessingState idle() { return AssetProcessingState(Kind::idle); }
    static AssetProcessingState queued() { return AssetProcessingState(Kind::queued); }
    static AssetProcessingState processing() { return AssetProcessingState(Kind::processing); }
    static AssetProcessingState completed() { return AssetProcessingState(Kind::completed); }
    static AssetProcessingState failed(QString reason) {
        return AssetProcessingState(Kind::failed, std::move(reason));
    }

    Kind kind() const { return m_kind; }
    // Why the analysis failed; empty for every other kind.
    const QString &failureReason() const { return m_failureReason; }

    bool operator==(const AssetProcessingState &) const = default;

private:
    explicit AssetProcessingState(Kind kind, QString failureReason = {})
        : m_kind(kind)
        , m_failureReason(std::move(failureReason)) {}

    Kind m_kind = Kind::idle;
    QString m_failureReason; // only a failure has one, so the defaulted equality compares it only then
};

} // namespace tarvel
