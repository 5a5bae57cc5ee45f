#pragma once

#include "browser/preview/graphpreviewview.h"
#include "model/assetlist.h"
#include "services/embeddingcache.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>

#include <functional>
#include <optional>

class QWidget;

namespace tarvel {

class AssetGridPrompts;
class AssetGridView;
class Clock;
class ContentToolbarView;
class GraphKeywordIndex;
class GraphKeywordIndexCache;
class LibraryManager;
class ThumbnailLoader;

// What the similarity graph asks of the inference services.
struct SimilarityGraphServices {
    // The similar-asset search over the stored embeddings: (asset, limit, minimum score), best first.
    std::function<QCoro::Task<QList<ScoredAsset>>(Uuid, int, float)> similarAssets;
    // Whether a vision model is downloaded; the graph opens only then.
    std::function<bool()> hasVisionModel;
};

// The similarity graph mode of the content view: "Explore similar" opens a graph over the grid with the
// asset in the middle and its most similar assets around it, and a double click on a node grows the graph
// around it. This class decides which assets are connected (graphconnections, through the keyword index
// of the library's list) and drives the graph view, the toolbar's preview controls and the grid's
// selection; it leaves the grid, or the preview it was opened from, as it was when the graph closes.
//
// Every answer of the similarity search is stamped with the opening it belongs to and its centre; an answer
// that arrives after a close or a re-opening is dropped.
class SimilarityGraphMode final : public QObject {
    Q_OBJECT

public:
    struct Dependencies {
        QWidget &host; // the content view: the graph covers its grid
        AssetGridView &grid;
        ContentToolbarView &toolbar;
        LibraryManager &library;
        ThumbnailLoader &thumbnailLoader;
        Clock &clock;
        AssetGridPrompts &prompts;
    };

    explicit SimilarityGraphMode(Dependencies dependencies, QObject *parent = nullptr);
    ~SimilarityGraphMode() override;

    void setServices(SimilarityGraphServices services) { m_services = std::move(services); }

    // The inline preview the graph can open over. `leave` leaves a shown preview for the graph (its keys
    // are then left alone) and gives its view, or none when no preview is shown; `resume` shows the
    // preview the graph was opened from again, with its keys and its toolbar, and gives its view, or
    // none when it is gone.
    struct PreviewHandoff {
        std::function<QWidget *()> leave;
        std::function<QWidget *()> resume;
    };
    void setPreviewHandoff(PreviewHandoff handoff) { m_previewHandoff = std::move(handoff); }

    // "Explore similar": the graph on the asset, or the notice that a vision model is needed.
    void openSimilarGraph(const Uuid &assetID);
    // Opens the graph on the asset (nothing when it is the one shown, or not in the library); over a
    // shown preview, the graph takes its place and closing the graph goes back to it.
    void showGraphPreview(const Uuid &assetID);
    // Back to the preview the graph was opened from, else to the grid; nothing outside graph mode.
    void exitGraphPreviewMode(bool animated);
    // The toolbar's zoom slider while the graph shows.
    void applyPreviewZoom(double value);

    bool isGraphPreviewMode() const { return m_isGraphPreviewMode; }
    GraphPreviewView *graphPreviewView() const { return m_graphPreviewView; }
    const std::optional<Uuid> &graphPreviewAssetID() const { return m_graphPreviewAssetID; }
    const QList<GraphConnection> &graphConnections() const { return m_graphConnections; }
    // The keyword index of the library's list that the centre's scores go through.
    const GraphKeywordIndexCache &keywordIndex() const { return *m_keywordIndex; }

signals:
    // The graph opened or closed; the inspector's primary action follows it.
    void graphPreviewModeChanged(bool isGraphPreviewMode);

private:
    QCoro::Task<void> loadCenter(Asset center, quint64 token);
    QCoro::Task<void> loadExpansion(Uuid nodeID, quint64 token);
    // What `find` gives over the library's list as it is now and the list's keyword index.
    using ConnectionFinder = std::function<QList<GraphConnection>(const AssetList &, const GraphKeywordIndex &)>;
    QCoro::Task<QList<GraphConnection>> findConnections(ConnectionFinder find);
    void applyGraphConnections(quint64 token, const Uuid &assetID, const QList<GraphConnection> &connections);
    void applyExpansion(const QList<GraphConnection> &connections, const Uuid &nodeID);
    bool isCurrent(quint64 token, const std::optional<Uuid> &centerID) const;
    void installCallbacks(GraphPreviewView &graph);
    void showNodeMenu(const Uuid &assetID, const QContextMenuEvent &request);
    // Fades the graph view from `from` to `to` over 0.2 s; `alongside` is told each step's progress (0 to 1)
    // for a view fading the other way.
    void fadeGraph(double from, double to, std::function<void()> finished,
                   std::function<void(double)> alongside = {});
    void restoreToolbar();

    enum class GraphOrigin { grid, preview };

    Dependencies m_dependencies;
    GraphKeywordIndexCache *m_keywordIndex;
    SimilarityGraphServices m_services;
    PreviewHandoff m_previewHandoff;
    GraphOrigin m_graphOrigin = GraphOrigin::grid;
    QPointer<GraphPreviewView> m_graphPreviewView;
    bool m_isGraphPreviewMode = false;
    quint64 m_graphPreviewToken = 0; // renewed at every opening and exit
    std::optional<Uuid> m_graphPreviewAssetID;
    std::optional<Asset> m_graphCenterAsset;
    QList<GraphConnection> m_graphConnections;
    QSet<Uuid> m_graphConnectionIDs;
    QSet<QString> m_graphConnectionHashes;
};

} // namespace tarvel
