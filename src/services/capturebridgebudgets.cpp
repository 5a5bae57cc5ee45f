#include "services/capturebridgebudgets.h"

#include <algorithm>

namespace tarvel {

namespace {

// Half of what is left to the bridge is served, a quarter waits, a quarter lingers. Served connections
// beyond the cap would cost memory (some kilobytes each while idle) more than they help; never fewer than
// the floor, whatever the limit: a burst of captures is then held in the waiting queue and the backlog.
constexpr int fewestServed = 32;
constexpr int mostServed = 2048;
constexpr int fewestWaitingOrLingering = 16;
constexpr int mostWaitingOrLingering = 1024;

} // namespace

CaptureBridgeBudgets::DescriptorShares CaptureBridgeBudgets::descriptorSharesFor(qint64 descriptorLimit) {
    const qint64 left = std::max<qint64>(descriptorLimit - descriptorsForTheRest, 0);
    const auto share = [left](qint64 parts, int fewest, int most) {
        return int(std::clamp<qint64>(left / parts, fewest, most));
    };
    return {share(2, fewestServed, mostServed), share(4, fewestWaitingOrLingering, mostWaitingOrLingering),
            share(4, fewestWaitingOrLingering, mostWaitingOrLingering)};
}

std::chrono::milliseconds CaptureBridgeBudgets::bodyTimeFor(qint64 bytes) const {
    return requestTimeout + std::chrono::milliseconds(std::max<qint64>(bytes, 0) * 1000 / slowestBodyBytesPerSecond);
}

QDateTime CaptureBridgeBudgets::headerYieldsPlaceAt(const QDateTime &firstHeardAt,
                                                    const QDateTime &lastHeardAt) const {
    const QDateTime silent = lastHeardAt.addMSecs(headerGrace.count());
    if (!firstHeardAt.isValid())
        return silent;
    return std::min(silent, firstHeardAt.addMSecs(headerTime.count()));
}

} // namespace tarvel
