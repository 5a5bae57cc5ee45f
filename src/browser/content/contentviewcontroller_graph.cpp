// The content view's similarity graph mode: its place among the content view's modes.

#include "browser/content/contenttoolbarview.h"
#include "browser/content/contentviewcontroller.h"
#include "design/tokenslider.h"

namespace tarvel {

void ContentViewController::exitGraphPreviewMode(bool animated) {
    if (!m_isGraphPreviewMode)
        return;
    // Cleared before the fade starts, so a second call returns at once and the end of the fade can
    // tell whether the graph was opened again.
    m_isGraphPreviewMode = false;
    // With a preview still open, the toolbar keeps its preview form and the fade below ends on the
    // preview, not the grid.
    if (!m_isPreviewMode) {
        m_toolbar->setPreviewMode(false);
        updateTitle();
    }
    QPointer<ContentViewController> self(this);
    fadeBetweenModes(ContentMode::graph, m_isPreviewMode ? ContentMode::preview : ContentMode::grid, animated, [self] {
        // The fade may outlive this object, hence the guarded pointer; a graph reopened meanwhile
        // keeps its view.
        if (self && self->m_graphPreviewView && !self->m_isGraphPreviewMode) {
            self->m_graphPreviewView->deleteLater();
            self->m_graphPreviewView = nullptr;
        }
    });
}

void ContentViewController::graphDidReturnFromPreview() {
    m_toolbar->setPreviewMode(true, 1, 1);
    m_toolbar->previewZoomSlider().setRange(ContentToolbarView::previewZoomMinimum, ContentToolbarView::previewZoomMaximum);
    if (m_graphPreviewView && m_graphPreviewView->window())
        m_graphPreviewView->setFocus();
}

void ContentViewController::applyGraphZoom(double) {}

} // namespace tarvel
