#pragma once

#include "platform/result.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace tarvel {

// How a model or server operation of an inference service ended, as the AI & Search tab tells them
// apart: done, failed with the service's message, or cancelled (a cancelled download, a start that a stop
// or a newer start superseded), which the tab shows as no error at all.
struct ServiceOutcome {
    enum class Kind { success, failure, cancelled };

    Kind kind = Kind::success;
    QString error; // the failure's message; empty otherwise

    bool succeeded() const { return kind == Kind::success; }
    bool isCancellation() const { return kind == Kind::cancelled; }
    bool operator==(const ServiceOutcome &) const = default;
};

// Awaits `operation`: its Result becomes success or failure, and a CancellationError thrown from it (the
// services' sign of cancelled or superseded work) becomes a cancellation.
QCoro::Task<ServiceOutcome> awaitServiceOutcome(QCoro::Task<VoidResult> operation);

// `prefix` + `description` for an error line ("Download failed: " + …), without repeating a prefix that the
// service's message already starts with ("Download failed: HTTP error" stays as it is).
QString errorLine(const QString &prefix, const QString &description);

} // namespace tarvel
