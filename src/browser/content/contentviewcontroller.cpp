#include "browser/content/contentviewcontroller.h"

#include "browser/content/assetfiltering.h"
#include "browser/content/contentcrossfade.h"
#include "browser/content/contentfilterdelegate.h"
#include "browser/content/contenttoolbarview.h"
#include "browser/content/gridfocusring.h"
#include "browser/content/librarysetupoverlay.h"
#include "browser/content/semanticquery.h"
#include "browser/content/similaritygraphmode.h"
#include "browser/content/thumbnailsizekey.h"
#include "browser/grid/assetgridcontentview.h"
#include "browser/grid/assetgridservices.h"
#include "browser/grid/assetgridview.h"
#include "browser/preview/previewcontentview.h"
#include "browser/sidebar/sidebaritemrules.h"
#include "library/assetappendlog.h"
#include "library/assetlookup.h"
#include "library/librarymanager.h"
#include "library/librarynotification.h"
#include "platform/clock.h"
#include "platform/userdefaults.h"

#include <QKeyEvent>

#include <QVBoxLayout>

namespace tarvel {

using EmptyStateMode = AssetGridView::EmptyStateMode;

namespace {

double clampedThumbnailSize(double size) {
    return std::clamp(size, double(ContentToolbarView::minimumThumbnailSize),
                      double(ContentToolbarView::maximumThumbnailSize));
}

} // namespace

ContentViewController::ContentViewController(LibraryManager &library, Clock &clock, UserDefaults &defaults,
                                             const AssetGridServices &gridServices, QWidget *parent)
    : LibraryViewController(parent)
    , m_library(library)
    , m_clock(clock)
    , m_defaults(defaults)
    , m_toolbar(new ContentToolbarView(clock, this))
    , m_grid(new AssetGridView(gridServices, this))
    , m_pipeline(
          clock, [this] { return makeSnapshot(); },
          [this](const AssetReloadSnapshot &snapshot, const ShownAssetList &filtered,
                 const QList<Asset> &editedThatPass) { applyReload(snapshot, filtered, editedThatPass); })
    , m_modeFade(new ContentCrossFade(clock, this)) {
    m_toolbar->onSearch = [this](const QString &text) { setSearchText(text); };
    m_toolbar->onThumbnailSizeChanged = [this](double size, bool isDragging) { setThumbnailSize(size, isDragging); };
    m_toolbar->onFilterButtonClicked = [this](ToolbarFilter filter, QWidget *anchor) {
        if (!m_filterDelegate)
            return;
        switch (filter) {
        case ToolbarFilter::tags:
            m_filterDelegate->toggleTagFilterPopover(anchor);
            break;
        case ToolbarFilter::colors:
            m_filterDelegate->toggleColorFilterPopover(anchor);
            break;
        case ToolbarFilter::filters:
            m_filterDelegate->toggleFiltersPopover(anchor);
            break;
        }
    };
    // Esc in the grid with nothing selected clears the search, when there is one.
    connect(m_grid, &AssetGridView::gridDidRequestClearSearch, this, [this] {
        if (!m_toolbar->searchText().isEmpty())
            m_toolbar->clearSearch();
    });
    m_similarityGraph = new SimilarityGraphMode(
        {*this, *m_grid, *m_toolbar, library, gridServices.thumbnailLoader, clock, gridServices.prompts}, this);
    connect(m_grid, &AssetGridView::gridDidRequestSimilar, m_similarityGraph, &SimilarityGraphMode::openSimilarGraph);
    m_similarityGraph->setPreviewHandoff({[this] { return leavePreviewForGraph(); },
                                          [this] { return returnToPreviewFromGraph(); }});
    const double stored = m_defaults.number(thumbnailSizeKey);
    m_grid->setThumbnailSize(stored == 0 ? defaultThumbnailSize : clampedThumbnailSize(stored));
    m_toolbar->setThumbnailSliderValue(m_grid->thumbnailSize());
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_toolbar);
    layout->addWidget(m_grid, 1);
    // The preview and the graph take the grid's place; a hidden grid keeps it for them.
    QSizePolicy gridPolicy = m_grid->sizePolicy();
    gridPolicy.setRetainSizeWhenHidden(true);
    m_grid->setSizePolicy(gridPolicy);
    m_grid->installEventFilter(this);
    new GridFocusRing(m_grid->contentView(), *m_grid);

    // While the graph covers the grid, the grid's menu is the graph's node menu: its "Open Preview"
    // opens the preview over the graph.
    connect(m_grid, &AssetGridView::gridDidRequestPreview, this, [this](const Uuid &assetID) {
        enterPreviewMode(assetID, isGraphPreviewMode() ? PreviewOrigin::graph : PreviewOrigin::grid);
    });
    m_toolbar->onPreviewBack = [this] {
        if (m_isPreviewMode)
            exitPreviewMode();
        else
            m_similarityGraph->exitGraphPreviewMode(true);
    };
    // In a preview over the graph only the keys step.
    m_toolbar->onPreviewPrevious = [this] {
        if (!isGraphPreviewMode())
            showPreviousPreviewAsset();
    };
    m_toolbar->onPreviewNext = [this] {
        if (!isGraphPreviewMode())
            showNextPreviewAsset();
    };
    m_toolbar->onPreviewZoomChanged = [this](double zoom) { applyPreviewZoom(zoom); };
}

void ContentViewController::viewDidLoad() {
    TarvelViewController::viewDidLoad();
    updateTitle();
    requestReload();
    updateLibrarySetupOverlay(false);
}

ContentViewController::~ContentViewController() {
    m_semanticSearchTask.cancel();
    delete m_previewContentView.data(); // before the grid, whose services it uses
}

void ContentViewController::setupObservers() {
    observeLibraryNotifications();
    observe(LibraryNotification::initialLibraryResolutionDidComplete, [this] {
        m_hasResolvedInitialLibraryState = true;
        updateLibrarySetupOverlay(false);
    });
    observe(LibraryNotification::librarySettingsDidChange, [this] { requestReload(); });
    observe(LibraryNotification::textEmbeddingsDidLoad, [this] {
        if (!m_currentSearchText.isEmpty() && isSemanticQuery())
            updateSemanticSearch(false);
    });
}

void ContentViewController::handleLibraryDidOpen() {
    m_hasResolvedInitialLibraryState = true;
    updateLibrarySetupOverlay(true);
    // The whole list arrived at once: the grid waits for nothing more to fold into its first pass.
    m_asksForSearchIndexOnceShown = true;
    requestReload(ContentReloadPipeline::ReloadStart::now);
}

void ContentViewController::handleLibraryDidClose() {
    // Their assets and files are gone; a preview left open would also keep taking the arrows and Space
    // from the library-setup screen. The graph goes first: one opened from a preview goes back to it.
    m_similarityGraph->exitGraphPreviewMode(false);
    exitPreviewMode();
    m_currentItem = SidebarItem::all();
    m_filteredAssetIDs.clear();
    m_semanticSearchResultIDs.clear();
    m_semanticSearchTask.cancel();
    m_baseListMemo = {};
    m_shown.reset();
    m_pipeline.releaseCache();
    setEmptyStateAction({}, {});
    // Until another library's assets arrive the grid says it waits for them, not what the closed one held.
    m_grid->emptyStateMode = EmptyStateMode::loading;
    m_grid->setAssets({});
    updateTitle();
    updateLibrarySetupOverlay(false);
}

void ContentViewController::updateLibrarySetupOverlay(bool animated) {
    const bool isLoaded = m_library.currentLibrary.get().has_value() && m_library.isLoaded.get();
    if (m_hasResolvedInitialLibraryState && !isLoaded && !m_library.isOpeningLibrary.get()) {
        if (!m_isShowingLibrarySetup) {
            m_isShowingLibrarySetup = true;
            showLibrarySetup(animated);
        }
    } else if (isLoaded) {
        if (m_isShowingLibrarySetup) {
            m_isShowingLibrarySetup = false;
            hideLibrarySetup(animated);
        }
    } else if (m_hasResolvedInitialLibraryState && m_isShowingLibrarySetup) {
        // A library is being opened: the screen that asked for it steps aside.
        m_isShowingLibrarySetup = false;
        hideLibrarySetup(animated);
    }
}

LibrarySetupOverlay *ContentViewController::librarySetupOverlay() const { return m_librarySetupOverlay; }

void ContentViewController::showLibrarySetupBeforeFirstShow() {
    m_hasResolvedInitialLibraryState = true;
    updateLibrarySetupOverlay(false);
}

void ContentViewController::showLibrarySetup(bool animated) {
    m_toolbar->hide();
    m_grid->hide();
    delete m_librarySetupOverlay.data(); // one still fading out
    QPointer<ContentViewController> self(this);
    const auto onLibraryReady = [self](const Library &library) {
        if (self)
            self->openLibraryFromSetup(library);
    };
    QWidget *screen = m_librarySetupScreenFactory ? m_librarySetupScreenFactory(onLibraryReady) : new QWidget;
    m_librarySetupOverlay = new LibrarySetupOverlay(m_clock, screen, this);
    m_librarySetupOverlay->fadeIn(animated);
}

void ContentViewController::hideLibrarySetup(bool animated) {
    if (!m_librarySetupOverlay) {
        m_toolbar->show();
        m_grid->show();
        return;
    }
    QPointer<ContentViewController> self(this);
    m_librarySetupOverlay->fadeOut(animated, [self] {
        if (self)
            self->removeLibrarySetup();
    });
}

void ContentViewController::removeLibrarySetup() {
    // Deleted later: this runs inside the overlay's own fade. Hidden at once, so that it takes no click
    // meant for the content until then.
    if (m_librarySetupOverlay) {
        m_librarySetupOverlay->hide();
        m_librarySetupOverlay->deleteLater();
    }
    m_librarySetupOverlay = nullptr;
    m_toolbar->show();
    m_grid->show();
}

void ContentViewController::openLibraryFromSetup(const Library &library) {
    startTask(this, [&manager = m_library, library] { return manager.openLibrary(library); });
}

void ContentViewController::handleAssetsDidChange() {
    if (!m_currentSearchText.isEmpty())
        updateSemanticSearch(false);
    requestReload();
}

void ContentViewController::handleFoldersDidChange() { updateTitle(); }

void ContentViewController::handleTagsDidChange() { updateTitle(); }

bool ContentViewController::isSemanticQuery() const {
    return tarvel::isSemanticQuery(m_currentSearchText, m_library.librarySettings.get().enableSemanticSearch);
}

void ContentViewController::updateSemanticSearch(bool clearResults) {
    const QString query = m_currentSearchText.trimmed();
    m_semanticSearchTask.cancel();
    if (query.isEmpty() || !isSemanticQuery()) {
        m_semanticSearchResultIDs.clear();
        return;
    }
    if (clearResults)
        m_semanticSearchResultIDs.clear();
    m_semanticSearchTask = startTask(this, [this, query](CancellationToken token) {
        return rankSearchText(query, std::move(token));
    });
}

QCoro::Task<void> ContentViewController::rankSearchText(QString query, CancellationToken token) {
    QCoro::Task<QList<Asset>> ranking = m_library.semanticSearch(std::move(query), semanticSearchLimit);
    const QList<Asset> ranked = co_await std::move(ranking);
    if (token.isCancelled())
        co_return; // a newer text, a close or the controller's end: this ranking is stale
    m_semanticSearchResultIDs.clear();
    for (const Asset &asset : ranked)
        m_semanticSearchResultIDs.append(asset.id);
    // The text matches of a pass already filtering are still shown (dropping them kept the keystroke's
    // first result from the screen for another quiet period and pass); the ranked list follows.
    if (isViewLoaded())
        m_pipeline.requestFollowUpReload();
}

void ContentViewController::showSidebarItem(const SidebarItem &item) {
    m_currentItem = item;
    m_grid->currentSidebarItem = item;
    if (m_grid->isShowingEmptyState())
        m_grid->updateEmptyStateContent();
    updateTitle();
    requestReload();
}

void ContentViewController::setSidebarToggleInset(double inset) { m_toolbar->setSidebarToggleInset(inset); }

void ContentViewController::setSearchText(const QString &text) {
    m_currentSearchText = text;
    updateSemanticSearch(true);
    requestReload();
}

void ContentViewController::setFilter(const SearchFilter &filter) {
    m_currentFilter = filter;
    requestReload();
}

void ContentViewController::setThumbnailSize(double size, bool isDragging) {
    m_grid->layoutAnimationModeForNextLayout =
        isDragging ? AssetGridView::LayoutAnimationMode::drag : AssetGridView::LayoutAnimationMode::jump;
    m_defaults.set(thumbnailSizeKey, size);
    if (m_grid->thumbnailSize() == size)
        return;
    m_grid->setThumbnailSize(size);
    m_toolbar->setThumbnailSliderValue(size);
    m_grid->updateLayout(true, false);
}

double ContentViewController::thumbnailSize() const { return m_grid->thumbnailSize(); }

void ContentViewController::keyPressEvent(QKeyEvent *event) {
    if (event->modifiers().testFlag(Qt::ControlModifier)) {
        const int key = event->key();
        if (key == Qt::Key_Equal || key == Qt::Key_Plus) {
            setThumbnailSize(clampedThumbnailSize(thumbnailSize() + thumbnailZoomStep));
            return;
        }
        if (key == Qt::Key_Minus) {
            setThumbnailSize(clampedThumbnailSize(thumbnailSize() - thumbnailZoomStep));
            return;
        }
    }
    TarvelViewController::keyPressEvent(event);
}

void ContentViewController::updateTitle() {
    m_toolbar->setTitle(SidebarItemRules::title(m_currentItem, m_library.folders.get(), m_library.tags.get()));
}

void ContentViewController::requestReload(ContentReloadPipeline::ReloadStart start) {
    if (!isViewLoaded())
        return;
    setEmptyStateAction({}, {});
    // A search typed over an empty grid shows that it is searching until the result arrives.
    const EmptyStateMode wanted = m_currentSearchText.isEmpty() ? EmptyStateMode::none : EmptyStateMode::searching;
    if (m_grid->emptyStateMode != wanted) {
        m_grid->emptyStateMode = wanted;
        if (wanted == EmptyStateMode::none || !m_filteredAssetIDs.isEmpty())
            m_grid->hideEmptyState();
        else
            m_grid->showEmptyState();
    }
    m_pipeline.requestReload(start);
}

AssetReloadSnapshot ContentViewController::makeSnapshot() const {
    AssetReloadSnapshot snapshot;
    snapshot.hasOpenLibrary = m_library.currentLibrary.get().has_value() && m_library.isLoaded.get();
    snapshot.now = m_clock.now();
    // The manager's log names its lists: a revision never names two lists, also across libraries.
    const AssetAppendLog &appendLog = m_library.assetAppendLog();
    if (snapshot.hasOpenLibrary) {
        snapshot.libraryAssets = m_library.assets.get();
        snapshot.libraryRevision = appendLog.revision();
        snapshot.assets = assetfiltering::baseAssets(m_library, snapshot.libraryRevision, m_currentItem,
                                                     snapshot.now, m_baseListMemo, &appendLog);
    }
    snapshot.currentItem = m_currentItem;
    snapshot.currentFilter = m_currentFilter;
    snapshot.currentSearchText = m_currentSearchText;
    snapshot.isSemanticQuery = isSemanticQuery();
    const std::optional<ShownList> wanted = shownListOf(snapshot);
    const std::optional<AssetAppendLog::Changes> changes =
        m_shown ? appendLog.changesSince(m_shown->list.libraryRevision) : std::nullopt;
    // The collection's list must have grown from the one shown, not been drawn afresh since.
    if (m_shown && wanted && m_shown->item == wanted->item && m_shown->filter == wanted->filter &&
        m_shown->searchText == wanted->searchText && changes &&
        m_baseListMemo.libraryRevision == snapshot.libraryRevision &&
        m_baseListMemo.drawnAt <= m_shown->list.libraryRevision &&
        m_shown->list.baseSize <= snapshot.assets.size()) {
        snapshot.appendsToShown = m_shown->list;
        for (const Asset &asset : assetfiltering::editedAssets(snapshot.libraryAssets, *changes)) {
            if (SidebarItemRules::contains(m_currentItem, asset, {}))
                snapshot.editedInShown.append(asset);
        }
    }
    // Asked for only by a search over the whole list: asking starts the index of a changed list at once.
    if (snapshot.hasOpenLibrary && !m_currentSearchText.isEmpty() && !snapshot.appendsToShown)
        snapshot.searchIndex = m_library.searchIndex();
    // The ranking is kept as ids; its assets come from the fresh base list, in ranking order.
    if (snapshot.hasOpenLibrary && !m_semanticSearchResultIDs.isEmpty()) {
        for (const qsizetype position : positionsOfAssets(snapshot.assets, m_semanticSearchResultIDs))
            snapshot.semanticSearchResults.append(snapshot.assets.at(position));
    }
    return snapshot;
}

void ContentViewController::setEmptyStateAction(const QString &title, std::function<void()> handler) {
    m_grid->emptyStateActionTitle = title.isEmpty() ? std::nullopt : std::optional<QString>(title);
    m_grid->emptyStateActionHandler = std::move(handler);
    m_grid->updateEmptyStateAction();
}

std::optional<ContentViewController::ShownList> ContentViewController::shownListOf(
    const AssetReloadSnapshot &snapshot) {
    const bool movesWithTheClock = snapshot.currentItem.kind == SidebarItem::Kind::recent ||
                                   snapshot.currentFilter.dateRange != DateRangeFilter::any;
    if (!snapshot.hasOpenLibrary || snapshot.libraryRevision == 0 || movesWithTheClock ||
        snapshot.isSemanticQuery)
        return std::nullopt;
    return ShownList{{snapshot.libraryRevision, snapshot.assets.size()},
                     snapshot.currentItem,
                     snapshot.currentFilter,
                     snapshot.currentSearchText};
}

void ContentViewController::applyReload(const AssetReloadSnapshot &snapshot, const ShownAssetList &filtered,
                                        const QList<Asset> &editedThatPass) {
    std::optional<assetfiltering::ShownListChange> change;
    if (snapshot.appendsToShown) {
        if (m_shown && m_shown->list.libraryRevision == snapshot.appendsToShown->libraryRevision)
            change =
                assetfiltering::changeOfShownList(m_grid->shownAssets(), snapshot.editedInShown, editedThatPass,
                                                  filtered, assetfiltering::sortKeyFor(snapshot.currentItem));
        if (!change) {
            // The grid's list changed after the snapshot was taken, or an edited asset's place among others
            // of its date is their order in the library: a pass over the whole collection decides.
            m_shown.reset();
            requestReload();
            return;
        }
    }
    // Assets that leave or move make the grid take its whole list again; else the changed ones take their
    // new values in place and the others join.
    const bool inPlace = change && change->removedAt.isEmpty();
    const QList<ShownAsset> whole = !change   ? filtered.entries
                                    : inPlace ? QList<ShownAsset>()
                                              : change->appliedTo(m_grid->shownAssets());
    if (inPlace) {
        for (qsizetype index = 0; index < change->inserted.size(); ++index)
            m_filteredAssetIDs.insert(change->insertedAt[index], change->inserted[index].id);
    } else {
        m_filteredAssetIDs.clear();
        m_filteredAssetIDs.reserve(whole.size());
        for (const ShownAsset &asset : whole)
            m_filteredAssetIDs.append(asset.id);
    }
    m_shown = shownListOf(snapshot);
    m_grid->currentSidebarItem = snapshot.currentItem;

    const bool isEmpty = m_filteredAssetIDs.isEmpty();
    EmptyStateMode mode = EmptyStateMode::none;
    // With no loaded library the grid either hides behind the set-up screen or waits for a library's assets.
    if (!snapshot.hasOpenLibrary)
        mode = EmptyStateMode::loading;
    else if (isEmpty && !snapshot.currentSearchText.isEmpty())
        mode = EmptyStateMode::noResults;
    else if (isEmpty && snapshot.currentFilter.isActive())
        mode = EmptyStateMode::noMatchingAssets;
    else if (isEmpty)
        mode = EmptyStateMode::noAssets;

    if (m_grid->emptyStateMode != mode) {
        m_grid->emptyStateMode = mode;
        // A grid that holds no assets shows its message now: a pass that only adds to the list shown never
        // hands the grid a whole list, which would show it. A new library's first pass left the message
        // hidden by the request that followed it (the sidebar choosing "All"), and the grid stayed blank.
        if (mode == EmptyStateMode::none)
            m_grid->hideEmptyState();
        else if (m_grid->shownAssets().isEmpty())
            m_grid->showEmptyState();
    }
    if (mode == EmptyStateMode::noMatchingAssets) {
        setEmptyStateAction(tr("Clear filters"), [this] {
            if (m_filterDelegate)
                m_filterDelegate->clearAllFilters();
            else
                setFilter(SearchFilter{});
        });
    } else if (mode == EmptyStateMode::noResults) {
        setEmptyStateAction(tr("Clear search"), [this] { m_toolbar->clearSearch(); });
    } else if (mode == EmptyStateMode::noAssets && snapshot.hasOpenLibrary &&
               snapshot.currentItem.kind == SidebarItem::Kind::library && onImportAssets) {
        setEmptyStateAction(tr("Import assets"), [this] {
            if (onImportAssets)
                onImportAssets();
        });
    } else {
        setEmptyStateAction({}, {});
    }
    if (inPlace) {
        m_grid->updateAssets(change->updated);
        m_grid->insertShownAssets(change->insertedAt, change->insertedEntries());
    } else {
        m_grid->setShownAssets(whole);
    }
    if (m_asksForSearchIndexOnceShown && snapshot.hasOpenLibrary) {
        // The opened library's search index is made now that the grid shows it, ready for the first search.
        m_asksForSearchIndexOnceShown = false;
        (void)m_library.searchIndex();
    }
}

} // namespace tarvel
