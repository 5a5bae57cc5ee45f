#include "browser/content/similaritygraphmode.h"

#include "browser/content/contenttoolbarview.h"
#include "browser/content/graphconnectionfinder.h"
#include "browser/content/graphkeywordindex.h"
#include "browser/content/graphkeywordindexcache.h"
#include "browser/content/gridfocusring.h"
#include "browser/grid/assetgridcontentview.h"
#include "browser/grid/assetgridservices.h"
#include "browser/grid/assetgridview.h"
#include "browser/preview/graphanimator.h"
#include "browser/preview/graphpreviewview.h"
#include "design/contextmenukeys.h"
#include "design/lastinputorigin.h"
#include "design/widgetopacity.h"
#include "design/tokenslider.h"
#include "library/assetlookup.h"
#include "library/librarymanager.h"
#include "platform/poolrun.h"
#include "platform/taskhandle.h"

#include <QCoro/QCoroFuture>
#include <QMenu>

namespace tarvel {

using namespace std::chrono_literals;

namespace {

constexpr auto fadeDuration = 200ms;

} // namespace

SimilarityGraphMode::SimilarityGraphMode(Dependencies dependencies, QObject *parent)
    : QObject(parent)
    , m_dependencies(dependencies)
    , m_keywordIndex(new GraphKeywordIndexCache(dependencies.library, dependencies.clock, this)) {}

SimilarityGraphMode::~SimilarityGraphMode() = default;

void SimilarityGraphMode::openSimilarGraph(const Uuid &assetID) {
    if (!m_services.hasVisionModel || !m_services.hasVisionModel()) {
        m_dependencies.prompts.showVisionModelRequired();
        return;
    }
    showGraphPreview(assetID);
}

void SimilarityGraphMode::showGraphPreview(const Uuid &assetID) {
    const std::optional<Asset> center = assetWithID(m_dependencies.library.assets.get(), assetID);
    if (!center)
        return;
    // A shown preview gives way to the graph, which goes back to it when it closes; a graph open under
    // that preview then no longer does.
    QPointer<QWidget> preview = m_previewHandoff.leave ? m_previewHandoff.leave() : nullptr;
    if (preview)
        m_graphOrigin = GraphOrigin::grid;
    if (m_isGraphPreviewMode) {
        if (m_graphPreviewAssetID == assetID && !preview)
            return;
        exitGraphPreviewMode(false);
    }
    m_graphOrigin = preview ? GraphOrigin::preview : GraphOrigin::grid;
    AssetGridView &grid = m_dependencies.grid;
    auto *graph = new GraphPreviewView(m_dependencies.library, m_dependencies.thumbnailLoader, m_dependencies.clock,
                                       &m_dependencies.host);
    new GridFocusRing(*graph, *graph);
    m_graphPreviewView = graph;
    m_graphPreviewAssetID = assetID;
    m_isGraphPreviewMode = true;
    emit graphPreviewModeChanged(true);
    m_graphCenterAsset = center;
    m_graphConnections.clear();
    m_graphConnectionIDs.clear();
    m_graphConnectionHashes.clear();
    if (const std::optional<QString> key = graphconnections::duplicateKey(*center))
        m_graphConnectionHashes.insert(*key);

    graph->setFadeOpacity(0);
    installCallbacks(*graph);
    // Where the grid lies; the content view keeps it there as the grid moves.
    graph->setGeometry(grid.geometry());
    graph->show();
    graph->raise();

    // The centre flies in from its cell in the grid, when the grid shows and the cell is laid out.
    std::optional<QRectF> start;
    const std::optional<QRectF> cell = preview ? std::nullopt : grid.frameForAsset(assetID);
    if (cell)
        start = cell->translated(QPointF(grid.pos() - graph->pos()));
    graph->clearNodes();
    graph->setCenterAsset(center);
    graph->showCenterNode(*center);
    graph->setSelectedNodeID(assetID);
    graph->updateNodeSelection();
    graph->updateCanvasSize(false);
    graph->scrollToCanvasCenter();
    graph->setConnections({}, start, true);
    graph->setMagnification(1);

    ContentToolbarView &toolbar = m_dependencies.toolbar;
    toolbar.setPreviewMode(true, 1, 1);
    toolbar.previewZoomSlider().setRange(1, GraphScrollView::maxMagnification);

    const quint64 token = ++m_graphPreviewToken;
    QPointer<GraphPreviewView> shown(graph);
    fadeGraph(0, 1, [this, shown, token, preview] {
        // A close or re-opening during the fade keeps the view it revealed.
        if (!shown || token != m_graphPreviewToken)
            return;
        if (m_graphOrigin == GraphOrigin::preview) {
            if (preview)
                preview->hide();
        } else {
            m_dependencies.grid.hide();
        }
        shown->setFocus(Qt::OtherFocusReason);
    });
    startTask(this, [this, center = *center, token] { return loadCenter(center, token); });
}

bool SimilarityGraphMode::isCurrent(quint64 token, const std::optional<Uuid> &centerID) const {
    return token == m_graphPreviewToken && m_isGraphPreviewMode && m_graphPreviewAssetID == centerID;
}

QCoro::Task<void> SimilarityGraphMode::loadCenter(Asset center, quint64 token) {
    QPointer<SimilarityGraphMode> self(this);
    QList<ScoredAsset> similar;
    if (m_services.similarAssets) {
        QCoro::Task<QList<ScoredAsset>> search = m_services.similarAssets(
            center.id, graphconnections::centerSearchLimit(graphconnections::centerLimit),
            graphconnections::minimumSimilarity);
        similar = co_await std::move(search);
        if (!self || !isCurrent(token, center.id))
            co_return;
    }
    // Named, not a temporary of the awaiting expression: such temporaries do not reliably outlive the
    // suspension with every compiler.
    ConnectionFinder centerFinder = [center, similar](const AssetList &assets, const GraphKeywordIndex &index) {
        return graphconnections::centerConnections(assets, index, center, similar, graphconnections::centerLimit);
    };
    const QList<GraphConnection> connections = co_await findConnections(std::move(centerFinder));
    if (!self)
        co_return;
    applyGraphConnections(token, center.id, connections);
}

QCoro::Task<QList<GraphConnection>> SimilarityGraphMode::findConnections(ConnectionFinder find) {
    GraphKeywordIndexCache::Snapshot list = m_keywordIndex->snapshot();
    // Through a built index the scores take a millisecond or two, even when every asset of 100,000
    // shares a word with the centre: no hop to another thread, which under load may wait far longer.
    if (list.index)
        co_return find(list.assets, *list.index);
    // Else off the main thread over the list as it is now, where its index is built first and then kept;
    // the copy of the list is released when the pass ends.
    struct Found {
        QList<GraphConnection> connections;
        std::shared_ptr<const GraphKeywordIndex> index;
    };
    QPointer<SimilarityGraphMode> self(this);
    QFuture<Found> finding = runOnPool([list = std::move(list), find = std::move(find)] {
        auto index = std::make_shared<const GraphKeywordIndex>(list.assets, list.revision);
        return Found{find(list.assets, *index), index};
    });
    const Found found = co_await finding;
    if (self)
        m_keywordIndex->adopt(found.index);
    co_return found.connections;
}

void SimilarityGraphMode::applyGraphConnections(quint64 token, const Uuid &assetID,
                                                const QList<GraphConnection> &connections) {
    if (!isCurrent(token, assetID))
        return; // a close or a re-opening came first
    m_graphConnections = connections;
    m_graphConnectionIDs.clear();
    for (const GraphConnection &connection : connections) {
        m_graphConnectionIDs.insert(connection.asset.id);
        if (const std::optional<QString> key = graphconnections::duplicateKey(connection.asset))
            m_graphConnectionHashes.insert(*key);
    }
    if (m_graphPreviewView)
        m_graphPreviewView->setConnections(connections, std::nullopt, true);
    m_dependencies.toolbar.setPreviewMode(true, 1, int(m_graphConnections.size()) + 1);
    if (m_graphPreviewView)
        m_dependencies.toolbar.previewZoomSlider().setValue(m_graphPreviewView->magnification());
}

QCoro::Task<void> SimilarityGraphMode::loadExpansion(Uuid nodeID, quint64 token) {
    QPointer<SimilarityGraphMode> self(this);
    if (!m_graphCenterAsset)
        co_return;
    const std::optional<Uuid> centerID = m_graphPreviewAssetID;
    QList<ScoredAsset> similar;
    if (m_services.similarAssets) {
        QCoro::Task<QList<ScoredAsset>> search = m_services.similarAssets(
            nodeID, graphconnections::expansionSearchLimit(graphconnections::expansionLimit),
            graphconnections::minimumSimilarity);
        similar = co_await std::move(search);
        if (!self || !isCurrent(token, centerID))
            co_return;
    }
    graphconnections::GraphContents contents{m_graphCenterAsset->id, m_graphConnectionIDs, m_graphConnectionHashes};
    ConnectionFinder expansionFinder = [nodeID, contents, similar](const AssetList &assets,
                                                                   const GraphKeywordIndex &index) {
        return graphconnections::expansionConnections(assets, index, nodeID, contents, similar,
                                                      graphconnections::expansionLimit);
    };
    const QList<GraphConnection> connections = co_await findConnections(std::move(expansionFinder));
    // A batch for a graph since closed or re-centred is dropped; of one that another batch overtook, only
    // what is still new is added.
    if (!self || !isCurrent(token, centerID))
        co_return;
    QList<GraphConnection> fresh;
    for (const GraphConnection &connection : connections) {
        const std::optional<QString> key = graphconnections::duplicateKey(connection.asset);
        if (!m_graphConnectionIDs.contains(connection.asset.id) && (!key || !m_graphConnectionHashes.contains(*key)))
            fresh.append(connection);
    }
    if (!fresh.isEmpty())
        applyExpansion(fresh, nodeID);
}

void SimilarityGraphMode::applyExpansion(const QList<GraphConnection> &connections, const Uuid &nodeID) {
    for (const GraphConnection &connection : connections) {
        m_graphConnections.append(connection);
        m_graphConnectionIDs.insert(connection.asset.id);
        if (const std::optional<QString> key = graphconnections::duplicateKey(connection.asset))
            m_graphConnectionHashes.insert(*key);
    }
    if (m_graphPreviewView && m_graphPreviewView->nodeFrames().contains(nodeID))
        m_graphPreviewView->expandNode(nodeID, connections, true);
    m_dependencies.toolbar.setPreviewMode(true, 1, int(m_graphConnections.size()) + 1);
    if (m_graphPreviewView)
        m_dependencies.toolbar.previewZoomSlider().setValue(m_graphPreviewView->magnification());
}

void SimilarityGraphMode::installCallbacks(GraphPreviewView &graph) {
    // The graph is a child of the content view, which owns this mode: plain captures cannot outlive it.
    graph.onRequestClose = [this] { exitGraphPreviewMode(true); };
    graph.onNodeClicked = [this](const Uuid &id) { m_dependencies.grid.setSelection({id}); };
    graph.onNodeSelected = [this](const Uuid &id) {
        if (m_isGraphPreviewMode)
            startTask(this, [this, id, token = m_graphPreviewToken] { return loadExpansion(id, token); });
    };
    graph.onNodeRightClick = [this](const Uuid &id, const QContextMenuEvent &request) { showNodeMenu(id, request); };
    graph.onZoomChanged = [this](double magnification) {
        m_dependencies.toolbar.previewZoomSlider().setValue(magnification);
    };
}

void SimilarityGraphMode::showNodeMenu(const Uuid &assetID, const QContextMenuEvent &request) {
    // The grid's menu for that one asset, without "Explore similar" (the graph is already open).
    std::unique_ptr<QMenu> menu = m_dependencies.grid.contentView().makeContextMenu({assetID}, false);
    if (menu)
        execContextMenu(*menu, request);
}

void SimilarityGraphMode::applyPreviewZoom(double value) {
    if (m_isGraphPreviewMode && m_graphPreviewView)
        m_graphPreviewView->setMagnification(value);
}

void SimilarityGraphMode::exitGraphPreviewMode(bool animated) {
    if (!m_isGraphPreviewMode)
        return;
    m_isGraphPreviewMode = false;
    m_graphPreviewAssetID.reset();
    ++m_graphPreviewToken; // a pending load is dropped when it arrives
    m_graphCenterAsset.reset();
    m_graphConnections.clear();
    m_graphConnectionIDs.clear();
    m_graphConnectionHashes.clear();
    // Back to the preview the graph was opened from, while it is there; else to the grid.
    QWidget *preview = m_graphOrigin == GraphOrigin::preview && m_previewHandoff.resume ? m_previewHandoff.resume()
                                                                                          : nullptr;
    m_graphOrigin = GraphOrigin::grid;
    emit graphPreviewModeChanged(false);
    AssetGridView &grid = m_dependencies.grid;
    // Back to the grid, it fades in as the graph fades out: from transparent, or from where the graph's
    // opening fade, closed before its end, left it.
    double gridFrom = 1;
    if (animated)
        gridFrom = grid.isVisible() ? widgetOpacity(grid) : 0;
    if (!preview) {
        restoreToolbar();
        setWidgetOpacity(grid, gridFrom);
        grid.show();
    }
    QPointer<GraphPreviewView> graph = m_graphPreviewView;
    if (!graph) {
        if (!preview) {
            setWidgetOpacity(grid, 1);
            grid.contentView().setFocus(LastInputOrigin::shared().focusReason());
        }
        return;
    }
    graph->onRequestClose = {};
    graph->onNodeSelected = {};
    graph->onNodeClicked = {};
    graph->onNodeRightClick = {};
    const bool backToPreview = preview != nullptr;
    const auto finish = [this, graph, backToPreview] {
        if (!backToPreview)
            setWidgetOpacity(m_dependencies.grid, 1);
        if (!graph)
            return;
        graph->reset();
        if (m_graphPreviewView == graph)
            m_graphPreviewView = nullptr;
        graph->deleteLater();
        // The preview takes its keys through its monitor, without the focus; the grid gets them back, and
        // after Esc shows its ring.
        if (!m_isGraphPreviewMode && !backToPreview)
            m_dependencies.grid.contentView().setFocus(LastInputOrigin::shared().focusReason());
    };
    if (!animated) {
        graph->setFadeOpacity(0);
        finish();
        return;
    }
    std::function<void(double)> alongside;
    if (!backToPreview) {
        alongside = [grid = QPointer<AssetGridView>(&grid), gridFrom](double progress) {
            if (grid)
                setWidgetOpacity(*grid, gridFrom + (1 - gridFrom) * progress);
        };
    }
    fadeGraph(graph->fadeOpacity(), 0, finish, std::move(alongside));
}

void SimilarityGraphMode::restoreToolbar() {
    m_dependencies.toolbar.setPreviewMode(false);
}

void SimilarityGraphMode::fadeGraph(double from, double to, std::function<void()> finished,
                                    std::function<void(double)> alongside) {
    QPointer<GraphPreviewView> graph = m_graphPreviewView;
    auto *animator = new GraphAnimator(m_dependencies.clock, this);
    animator->animate(
        fadeDuration, QEasingCurve::InOutCubic,
        [graph, from, to, alongside = std::move(alongside)](double t) {
            if (graph)
                graph->setFadeOpacity(from + (to - from) * t);
            if (alongside)
                alongside(t);
        },
        [animator, finished = std::move(finished)] {
            animator->deleteLater();
            finished();
        });
}

} // namespace tarvel
