#include "browser/content/contentreloadpipeline.h"

#include "browser/content/assetfiltering.h"
#include "platform/clock.h"

#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

namespace tarvel {

ContentReloadPipeline::ContentReloadPipeline(Clock &clock, MakeSnapshot makeSnapshot, Apply apply, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
    , m_makeSnapshot(std::move(makeSnapshot))
    , m_apply(std::move(apply)) {}

void ContentReloadPipeline::requestReload() {
    ++m_generation;
    m_pendingCall.cancel();
    m_pendingCall = m_clock.callAfter(quietPeriod, this, [this] { startReload(); });
}

void ContentReloadPipeline::startReload() {
    const quint64 generation = m_generation;
    auto snapshot = std::make_shared<const AssetReloadSnapshot>(m_makeSnapshot());
    ++m_passesRunning;
    auto *watcher = new QFutureWatcher<QList<Asset>>(this);
    connect(watcher, &QFutureWatcher<QList<Asset>>::finished, this, [this, watcher, snapshot, generation] {
        watcher->deleteLater();
        --m_passesRunning;
        // A newer request has its own reload coming; this result would only flash stale content.
        if (generation == m_generation)
            m_apply(*snapshot, watcher->result());
    });
    watcher->setFuture(QtConcurrent::run([snapshot] { return assetfiltering::filterReloadSnapshot(*snapshot); }));
}

} // namespace tarvel
