// The content view's modes: which view shows below the toolbar, and the fade from one to the next.

#include "browser/content/contentcrossfade.h"
#include "browser/content/contenttoolbarview.h"
#include "browser/content/contentviewcontroller.h"
#include "browser/content/librarysetupoverlay.h"
#include "browser/content/similaritygraphmode.h"
#include "browser/grid/assetgridview.h"
#include "browser/preview/previewcontentview.h"

#include <QResizeEvent>

namespace tarvel {

bool ContentViewController::isGraphPreviewMode() const { return m_similarityGraph->isGraphPreviewMode(); }

// The order of the tests matters, since a preview can lie over an open graph: with both open the
// answer is the preview, and once the preview closes it is the graph.
ContentMode ContentViewController::visibleMode() const {
    if (m_isPreviewMode)
        return ContentMode::preview;
    if (isGraphPreviewMode())
        return ContentMode::graph;
    return ContentMode::grid;
}

// Null is a normal answer for the preview and the graph, whose views exist only for a time, so
// callers test the result before using it.
QWidget *ContentViewController::modeView(ContentMode mode) const {
    switch (mode) {
    case ContentMode::grid:
        return m_grid;
    case ContentMode::preview:
        return m_previewContentView;
    case ContentMode::graph:
        return m_similarityGraph->graphPreviewView();
    }
    return nullptr;
}

QList<QWidget *> ContentViewController::readingOrderRegions() const {
    // Both are tested because the overlay can still exist while it fades out, when the toolbar and
    // the mode's view count again.
    if (m_isShowingLibrarySetup && m_librarySetupOverlay)
        return {m_librarySetupOverlay.data()};
    QList<QWidget *> regions{m_toolbar};
    if (QWidget *view = modeView(visibleMode()))
        regions.append(view);
    return regions;
}

bool ContentViewController::isChangingMode() const { return m_modeFade->isRunning(); }

// The grid's geometry is in its parent's coordinates, so the view must be a child of this widget
// before it takes that rectangle.
void ContentViewController::pinModeView(QWidget &view) {
    if (view.parentWidget() != this)
        view.setParent(this);
    view.setGeometry(m_grid->geometry());
}

void ContentViewController::fadeBetweenModes(ContentMode from, ContentMode to, bool animated,
                                             std::function<void()> finished) {
    QWidget *arriving = modeView(to);
    // The grid is left out because it is the reference the other views are placed by.
    if (arriving && arriving != m_grid)
        pinModeView(*arriving);
    m_modeFade->start(modeView(from), arriving, animated, std::move(finished));
}

// Places both views, not just the visible one, so a graph under a preview is already in position
// when the preview closes.
void ContentViewController::placeModeViews() {
    for (ContentMode mode : {ContentMode::preview, ContentMode::graph}) {
        if (QWidget *view = modeView(mode))
            view->setGeometry(m_grid->geometry());
    }
}

bool ContentViewController::eventFilter(QObject *watched, QEvent *event) {
    // The mode views lie exactly where the grid lies, whatever moves it.
    if (watched == m_grid && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        placeModeViews();
    // The event is only observed here; the base class decides whether it goes on to the grid.
    return LibraryViewController::eventFilter(watched, event);
}

void ContentViewController::resizeEvent(QResizeEvent *event) {
    LibraryViewController::resizeEvent(event);
    // A hidden grid is given its new place by the layout without being told: its views follow here.
    placeModeViews();
}

} // namespace tarvel
