// The content view's inline preview mode: opening and closing the preview over the grid or the graph,
// paging through its list with wrap-around, and its zoom on the toolbar's slider.

#include "browser/content/contentcrossfade.h"
#include "browser/content/contenttoolbarview.h"
#include "browser/content/contentviewcontroller.h"
#include "browser/content/gridfocusring.h"
#include "browser/content/similaritygraphmode.h"
#include "browser/grid/assetgridcontentview.h"
#include "browser/grid/assetgridview.h"
#include "browser/preview/previewcontentview.h"
#include "design/lastinputorigin.h"
#include "design/tokenslider.h"

namespace tarvel {

namespace {

constexpr double previewZoomMinimum = PreviewContentView::minimumZoom;
constexpr double previewZoomMaximum = PreviewContentView::maxZoom;

} // namespace

PreviewContentView *ContentViewController::previewContentView() const { return m_previewContentView; }

void ContentViewController::enterPreviewMode(const Uuid &assetID, PreviewOrigin origin) {
    m_previewOrigin = origin;
    if (isGraphPreviewMode() && origin == PreviewOrigin::grid)
        m_similarityGraph->exitGraphPreviewMode(false);

    // A selection of several assets that holds the opened one is paged alone; otherwise the whole list.
    const QSet<Uuid> &selected = m_grid->selectedAssetIDs();
    const QList<ShownAsset> &filtered = m_grid->shownAssets();
    QList<ShownAsset> paged;
    if (selected.size() >= 2 && selected.contains(assetID)) {
        for (const ShownAsset &asset : filtered) {
            if (selected.contains(asset.id))
                paged.append(asset);
        }
    } else {
        paged = filtered;
    }
    const auto found =
        std::find_if(paged.cbegin(), paged.cend(), [&](const ShownAsset &asset) { return asset.id == assetID; });
    if (found == paged.cend())
        return;
    const std::optional<Asset> opened = m_grid->assetOf(*found);
    if (!opened)
        return; // gone from the library since the grid's list was made
    const ContentMode from = isGraphPreviewMode() && origin == PreviewOrigin::graph && modeView(ContentMode::graph)
                                 ? ContentMode::graph
                                 : ContentMode::grid;
    m_previewIndex = found - paged.cbegin();
    m_previewAssets = std::move(paged);

    if (!m_previewContentView) {
        m_previewContentView = new PreviewContentView(m_grid->services(), this);
        m_previewContentView->delegate = this;
        m_previewContentView->hide();
        new GridFocusRing(*m_previewContentView, *m_previewContentView);
    }
    // Placed before the asset is shown: the first decode reads the file at the size the view draws it.
    pinModeView(*m_previewContentView);
    m_previewContentView->showAsset(*opened);
    m_isPreviewMode = true;
    if (QWidget *focus = window()->focusWidget())
        focus->clearFocus();
    showPreviewToolbar();
    m_previewContentView->installEventMonitors();
    fadeBetweenModes(from, ContentMode::preview, true);
    emit inlinePreviewModeChanged(true, origin == PreviewOrigin::graph);
}

void ContentViewController::exitPreviewMode() {
    if (!m_isPreviewMode)
        return;
    m_isPreviewMode = false;
    releasePreviewKeys();
    QWidget *graph = modeView(ContentMode::graph);
    const bool backToGraph = m_previewOrigin == PreviewOrigin::graph && graph;
    if (!backToGraph) {
        // The toolbar stays in its preview form for the graph, which uses it too.
        m_toolbar->setPreviewMode(false);
        updateTitle();
    }
    // The view that comes back is left to the fade to show, from transparent (or from where a fade that
    // was hiding it left it): shown opaque first, it covered the preview at once and the fade ran unseen.
    QPointer<ContentViewController> self(this);
    fadeBetweenModes(ContentMode::preview, backToGraph ? ContentMode::graph : ContentMode::grid, true,
                     [self, backToGraph] {
                         if (self)
                             self->finishPreviewExit(backToGraph);
                     });
    // The keys go back with it; after Esc its ring shows where they went.
    if (backToGraph)
        graph->setFocus(LastInputOrigin::shared().focusReason());
    else
        m_grid->contentView().setFocus(LastInputOrigin::shared().focusReason());
    emit inlinePreviewModeChanged(false, false);
}

void ContentViewController::showPreviewToolbar() {
    m_toolbar->setPreviewMode(true, int(m_previewIndex + 1), int(m_previewAssets.size()));
    m_toolbar->previewZoomSlider().setRange(previewZoomMinimum, previewZoomMaximum);
}

void ContentViewController::releasePreviewKeys() {
    if (!m_previewContentView)
        return;
    m_previewContentView->removeEventMonitors();
    m_previewContentView->isSpacePressed = false;
    m_previewContentView->updateCursor();
}

QWidget *ContentViewController::leavePreviewForGraph() {
    if (!m_isPreviewMode || !m_previewContentView)
        return nullptr;
    m_isPreviewMode = false;
    releasePreviewKeys();
    // A graph under this preview gives way to the new one: from the preview, Esc then leads to the grid.
    m_previewOrigin = PreviewOrigin::grid;
    return m_previewContentView;
}

QWidget *ContentViewController::returnToPreviewFromGraph() {
    if (!m_previewContentView)
        return nullptr;
    m_isPreviewMode = true;
    showPreviewToolbar();
    m_toolbar->previewZoomSlider().setValue(m_previewContentView->currentZoom());
    m_previewContentView->show();
    m_previewContentView->installEventMonitors();
    return m_previewContentView;
}

void ContentViewController::finishPreviewExit(bool backToGraph) {
    // Runs only when no newer change of mode replaced the closing fade: a preview opened again
    // meanwhile keeps its view and its list.
    if (PreviewContentView *view = m_previewContentView) {
        view->clearContent();
        view->hide();
        view->deleteLater();
    }
    m_previewContentView = nullptr;
    m_previewAssets.clear();
    m_previewIndex = 0;
    // A graph closed during the fade has put the toolbar back for the grid and given the grid the keys.
    if (backToGraph) {
        if (isGraphPreviewMode())
            graphDidReturnFromPreview();
    } else {
        m_grid->contentView().setFocus(LastInputOrigin::shared().focusReason());
    }
    m_previewOrigin = PreviewOrigin::grid;
}

void ContentViewController::showPreviousPreviewAsset() {
    if (!m_isPreviewMode || m_previewAssets.isEmpty())
        return;
    m_previewIndex = m_previewIndex == 0 ? m_previewAssets.size() - 1 : m_previewIndex - 1;
    showPreviewAsset();
}

void ContentViewController::showNextPreviewAsset() {
    if (!m_isPreviewMode || m_previewAssets.isEmpty())
        return;
    m_previewIndex = m_previewIndex == m_previewAssets.size() - 1 ? 0 : m_previewIndex + 1;
    showPreviewAsset();
}

void ContentViewController::showPreviewAsset() {
    if (!m_isPreviewMode || m_previewIndex < 0 || m_previewIndex >= m_previewAssets.size() || !m_previewContentView)
        return;
    // Read with at(): the list is shared with the grid's, which a non-const read would copy whole.
    const std::optional<Asset> asset = m_grid->assetOf(m_previewAssets.at(m_previewIndex));
    if (!asset)
        return; // gone from the library since the preview opened
    m_previewContentView->showAsset(*asset);
    // The counter, and the zoom slider back at 1 with the new asset.
    m_toolbar->setPreviewMode(true, int(m_previewIndex + 1), int(m_previewAssets.size()));
    emit previewDidShowAsset(asset->id);
    m_grid->setSelection({asset->id});
}

void ContentViewController::previewZoomDidChange(double zoom) { m_toolbar->previewZoomSlider().setValue(zoom); }

void ContentViewController::graphDidReturnFromPreview() {
    m_toolbar->setPreviewMode(true, 1, int(m_similarityGraph->graphConnections().size()) + 1);
    m_toolbar->previewZoomSlider().setRange(ContentToolbarView::previewZoomMinimum, GraphScrollView::maxMagnification);
    if (GraphPreviewView *graph = m_similarityGraph->graphPreviewView()) {
        m_toolbar->previewZoomSlider().setValue(graph->magnification());
        if (graph->window())
            graph->setFocus(LastInputOrigin::shared().focusReason());
    }
}

void ContentViewController::applyPreviewZoom(double value) {
    if (isGraphPreviewMode()) {
        m_similarityGraph->applyPreviewZoom(value);
        return;
    }
    if (!m_previewContentView)
        return;
    const double zoom = std::clamp(value, previewZoomMinimum, previewZoomMaximum);
    if (zoom != m_previewContentView->currentZoom())
        m_previewContentView->setZoom(zoom);
}

} // namespace tarvel
