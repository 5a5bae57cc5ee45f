#include "browser/content/contentreloadpipeline.h"

#include "platform/clock.h"
#include "platform/poolrun.h"
#include "platform/threadpools.h"

#include <QFutureWatcher>
#include <QThreadPool>

namespace tarvel {

namespace {

// The reload passes' own threads: a pass is what the user waits for after a keystroke, so it must not
// queue behind the search ranking's blocks or the thumbnail work on the global pool.
QThreadPool &reloadPool() {
    static QThreadPool *pool = newThreadPool(QStringLiteral("Content reload"), QThread::idealThreadCount());
    return *pool;
}

} // namespace

ContentReloadPipeline::ContentReloadPipeline(Clock &clock, MakeSnapshot makeSnapshot, Apply apply, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
    , m_makeSnapshot(std::move(makeSnapshot))
    , m_apply(std::move(apply)) {}

void ContentReloadPipeline::requestReload(ReloadStart start) {
    scheduleReload();
    m_firstCurrentGeneration = m_generation;
    if (start == ReloadStart::now) {
        m_pendingCall.cancel();
        startReload();
    }
}

void ContentReloadPipeline::requestFollowUpReload() {
    if (!isWaitingForQuiet())
        scheduleReload();
}

void ContentReloadPipeline::scheduleReload() {
    ++m_generation;
    m_pendingCall.cancel();
    m_pendingCall = m_clock.callAfter(quietPeriod, this, [this] { startReload(); });
}

void ContentReloadPipeline::releaseCache() {
    m_cache = {};
}

void ContentReloadPipeline::startReload() {
    const quint64 generation = m_generation;
    auto snapshot = std::make_shared<const AssetReloadSnapshot>(m_makeSnapshot());
    ++m_passesRunning;
    if (!snapshot->appendsToShown)
        ++m_wholeListPassCount;
    using Watcher = QFutureWatcher<assetfiltering::FilteredAssets>;
    auto *watcher = new Watcher(this);
    connect(watcher, &Watcher::finished, this, [this, watcher, snapshot, generation] {
        watcher->deleteLater();
        --m_passesRunning;
        assetfiltering::FilteredAssets result = watcher->result();
        m_cache = std::move(result.cache);
        // A newer request has its own reload coming; this result would only flash stale content. A
        // follow-up's pass may finish first: then this one is older than what is shown.
        if (generation >= m_firstCurrentGeneration && generation > m_appliedGeneration) {
            m_appliedGeneration = generation;
            m_apply(*snapshot, result.assets, result.editedThatPass);
        }
    });
    watcher->setFuture(runOnPool(&reloadPool(), [snapshot, cache = m_cache] {
        return assetfiltering::filterReloadSnapshot(*snapshot, cache);
    }));
}

} // namespace tarvel
