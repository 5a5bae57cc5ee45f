// The asset grid's side of the import and analysis progress pill: what it shows and what its buttons do.
#include "browser/grid/assetgridview.h"

#include "library/librarymanager.h"
#include "library/librarynotification.h"
#include "platform/notificationcenter.h"

namespace tarvel {
namespace {

constexpr int indicatorTopMargin = 16;
constexpr QSize minimumIndicatorSize(120, 32);

} // namespace

void AssetGridView::layoutQueueIndicator() {
    // Measuring the indicator's text loads a font: a grid hidden under the set-up screen places it when shown.
    if (isHidden() || width() <= 0 || height() <= 0)
        return;
    // The minimum keeps a short text from shrinking the pill: 90 by 20 becomes 120 by 32, and in a
    // grid 800 wide it starts at x = (800 - 120) / 2 = 340.
    const QSize size = m_queueIndicator->preferredSize().expandedTo(minimumIndicatorSize);
    m_queueIndicator->setGeometry((width() - size.width()) / 2, indicatorTopMargin, size.width(), size.height());
}

// An import takes precedence: while one runs, the analysis counts are not looked at. The m_last
// values hold the counts last shown, so an update with the same counts does not show them again.
void AssetGridView::updateQueueIndicator() {
    LibraryManager &library = m_services.library;
    if (library.isImporting.get()) {
        const qint64 current = library.importCurrent.get();
        const qint64 total = library.importTotal.get();
        if (current == m_lastImportCurrent && total == m_lastImportTotal)
            return;
        m_lastImportCurrent = current;
        m_lastImportTotal = total;
        m_queueIndicator->showImporting(current, total);
        return;
    }
    // Forgets the import's counts, so the next import shows itself even if it starts at the same
    // numbers.
    m_lastImportCurrent = m_lastImportTotal = -1;
    const qint64 processed = library.visionQueue().queueProcessedCount().get();
    const qint64 total = library.visionQueue().queueTotalAtStart().get();
    if (total == 0) {
        // The pill is hidden here, so a later run with the same counts must not pass for one
        // already shown.
        m_lastProcessingCurrent = m_lastProcessingTotal = -1;
        m_queueIndicator->hide();
        return;
    }
    // Set before the comparison below, since a pause can begin or end while the counts stand
    // still.
    m_queueIndicator->setPaused(library.visionQueue().isProcessingPaused().get());
    if (processed == m_lastProcessingCurrent && total == m_lastProcessingTotal)
        return;
    m_lastProcessingCurrent = processed;
    m_lastProcessingTotal = total;
    m_queueIndicator->showProcessing(processed, total);
}

void AssetGridView::queueIndicatorDidRequestPause(AIQueueIndicator &indicator) {
    // The queue is told before the notification is posted, so listeners react to a pause already
    // requested.
    m_services.library.visionQueue().setProcessingPaused(true);
    m_services.notifications.post(LibraryNotification::assetProcessingStateChanged);
    indicator.setPaused(true);
}

void AssetGridView::queueIndicatorDidRequestResume(AIQueueIndicator &indicator) {
    m_services.library.resumeVisionQueue();
    indicator.setPaused(false);
}

void AssetGridView::queueIndicatorDidRequestCancel(AIQueueIndicator &indicator) {
    m_services.library.stopVisionQueue(true);
    // Hides at once rather than at the next updateQueueIndicator.
    indicator.hide();
}

} // namespace tarvel
