/*
 * Folds the ways a service operation can end, a returned result or a thrown CancellationError,
 * into one outcome value, and composes error lines.
 */
#include "screens/settings/serviceoutcome.h"

#include "platform/cancellationerror.h"

namespace tarvel {

QCoro::Task<ServiceOutcome> awaitServiceOutcome(QCoro::Task<VoidResult> operation) {
    try {
        const VoidResult result = co_await std::move(operation);
        if (!result)
            co_return ServiceOutcome{ServiceOutcome::Kind::failure, result.error()};
        co_return ServiceOutcome{};
    } catch (const CancellationError &) {
        // Exceptions of other types are not caught and reach the awaiting caller.
        co_return ServiceOutcome{ServiceOutcome::Kind::cancelled, {}};
    }
}

QString errorLine(const QString &prefix, const QString &description) {
    return description.startsWith(prefix) ? description : prefix + description;
}

} // namespace tarvel
