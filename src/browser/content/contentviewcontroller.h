#pragma once

#include "browser/content/contentmode.h"
#include "browser/content/contentreloadpipeline.h"
#include "browser/preview/previewcontentviewdelegate.h"
#include "browser/libraryviewcontroller.h"
#include "model/searchfilter.h"
#include "model/sidebaritem.h"
#include "platform/cancellationtoken.h"
#include "platform/taskhandle.h"

#include <QCoro/QCoroTask>

#include <QList>
#include <QPointer>

#include <functional>

namespace tarvel {

class AssetGridView;
class ContentCrossFade;
class ContentFilterDelegate;
class ContentToolbarView;
class Clock;
class LibraryManager;
class LibrarySetupOverlay;
class SimilarityGraphMode;
struct Library;
class PreviewContentView;
class UserDefaults;
struct AssetGridServices;

// The main content area: a title over the asset grid, showing the selected collection narrowed by the
// search text and the filter. Every change that can alter the list only requests a reload; the pipeline
// coalesces the requests and hands the newest result to the grid.
//
// Below the toolbar it shows one of three views (ContentMode): the grid, the inline preview of one asset
// or the similarity graph; the preview can lie over the graph. Changing the view fades between them.
class ContentViewController final : public LibraryViewController, public PreviewContentViewDelegate {
    Q_OBJECT

public:
    // The thumbnail size is kept in `defaults` under "thumbnailSize".
    ContentViewController(LibraryManager &library, Clock &clock, UserDefaults &defaults,
                          const AssetGridServices &gridServices, QWidget *parent = nullptr);

    ~ContentViewController() override;

    static constexpr double defaultThumbnailSize = 150;
    static constexpr qsizetype semanticSearchLimit = 50;
    static constexpr double thumbnailZoomStep = 20;

    // Shows `item`'s assets: retitles the toolbar and reloads the grid.
    void showSidebarItem(const SidebarItem &item);
    // Moves the toolbar's sidebar-toggle button to `inset` pixels from the leading edge.
    void setSidebarToggleInset(double inset);
    // The owner of the filters, asked to open the filter popovers and to clear every filter; the grid's
    // "Clear filters" empties the view's own filter while there is none.
    void setFilterDelegate(ContentFilterDelegate *delegate) { m_filterDelegate = delegate; }

    // What the empty "All" collection's "Import assets" button does: the window's import command. Without
    // it the empty library shows no button.
    std::function<void()> onImportAssets;

    // The search text as typed; a change keeps the filter and reloads.
    void setSearchText(const QString &text);
    // A new filter keeps the typed search text and reloads.
    void setFilter(const SearchFilter &filter);
    // The slider's and the zoom's setter: the grid lays out again at the new size.
    void setThumbnailSize(double size, bool isDragging = false);
    double thumbnailSize() const;

    const SidebarItem &currentItem() const { return m_currentItem; }
    AssetGridView &gridView() const { return *m_grid; }
    ContentToolbarView &toolbarView() const { return *m_toolbar; }
    ContentReloadPipeline &reloadPipeline() { return m_pipeline; }
    // The list last handed to the grid, by id.
    const QList<Uuid> &filteredAssetIDs() const { return m_filteredAssetIDs; }

    void requestReload(ContentReloadPipeline::ReloadStart start = ContentReloadPipeline::ReloadStart::afterQuietPeriod);

    // The similarity graph over the grid ("Explore similar").
    SimilarityGraphMode &similarityGraph() const { return *m_similarityGraph; }

    // ---- Library setup ----
    // Makes the screen shown while no library is open; it calls `onLibraryReady` with the library the
    // user chose, which the content view then opens.
    using LibrarySetupScreenFactory = std::function<QWidget *(std::function<void(const Library &)> onLibraryReady)>;
    void setLibrarySetupScreenFactory(LibrarySetupScreenFactory factory) { m_librarySetupScreenFactory = std::move(factory); }
    // Once start-up has looked for a library, the setup screen covers the toolbar and the grid while no
    // library is loaded and none is opening; a loaded library fades it out (animated) or removes it.
    void updateLibrarySetupOverlay(bool animated);
    bool isShowingLibrarySetup() const { return m_isShowingLibrarySetup; }
    bool hasResolvedInitialLibraryState() const { return m_hasResolvedInitialLibraryState; }
    // The overlay while it is shown or fading out.
    LibrarySetupOverlay *librarySetupOverlay() const;
    // Start-up found no library to reopen: the set-up screen covers the toolbar and the grid from before the
    // window is first shown, so that the first show lays out and polishes only what it paints, and the end
    // of start-up's look for a library changes nothing. The screen shows them again when it gives way to
    // a library.
    void showLibrarySetupBeforeFirstShow();

    // Whether the search text asks for a semantic ranking in the open library.
    bool isSemanticQuery() const;
    // Starts the ranking for the search text when it is semantic (a new text drops the old ranking at
    // once when `clearResults`), else forgets the ranking; a running ranking is cancelled either way.
    void updateSemanticSearch(bool clearResults);
    const QList<Uuid> &semanticSearchResultIDs() const { return m_semanticSearchResultIDs; }
    bool isSemanticSearchRunning() const { return m_semanticSearchTask.isRunning(); }

    // ---- Modes of the content area (contentviewcontroller_modes.cpp) ----
    // The view the user sees below the toolbar.
    ContentMode visibleMode() const;
    // The view of `mode`: the grid, or the preview or graph view while it exists (else none).
    QWidget *modeView(ContentMode mode) const;
    // Whether a fade between two modes is running.
    bool isChangingMode() const;
    // The parts shown, in reading order: the set-up screen while it covers the content, else the toolbar
    // and the view of the visible mode.
    QList<QWidget *> readingOrderRegions() const;

    // ---- Inline preview (contentviewcontroller_preview.cpp) ----
    // Opens the preview on `assetID`, paging through the grid's selection when it holds that asset and
    // at least one other, else through the whole grid list. An id not in that list opens nothing.
    void enterPreviewMode(const Uuid &assetID, PreviewOrigin origin);
    void exitPreviewMode() override;
    // Step through the paged list, wrapping around at its ends.
    void showPreviousPreviewAsset() override;
    void showNextPreviewAsset() override;
    void previewZoomDidChange(double zoom) override;
    // Shows the asset at previewIndex and selects it alone in the grid.
    void showPreviewAsset();
    // The toolbar's zoom slider: the preview's zoom within 1...10, or the graph's while it is open.
    void applyPreviewZoom(double value);
    bool isPreviewMode() const { return m_isPreviewMode; }
    PreviewContentView *previewContentView() const;
    const QList<ShownAsset> &previewAssets() const { return m_previewAssets; }
    qsizetype previewIndex() const { return m_previewIndex; }
    PreviewOrigin previewOrigin() const { return m_previewOrigin; }

    // Whether the similarity graph is open, shown or under the preview.
    bool isGraphPreviewMode() const;

signals:
    // The inline preview opened (over the graph when `fromGraph`) or closed; the inspector follows it.
    void inlinePreviewModeChanged(bool isInlinePreview, bool fromGraph);
    // The preview shows `assetID`: the inspector shows that asset alone.
    void previewDidShowAsset(const Uuid &assetID);

protected:
    void viewDidLoad() override;
    void setupObservers() override;
    void handleLibraryDidOpen() override;
    void handleLibraryDidClose() override;
    void handleAssetsDidChange() override;
    // A renamed folder or tag renames the title of the collection it heads.
    void handleFoldersDidChange() override;
    void handleTagsDidChange() override;
    // Ctrl with = or + zooms in, Ctrl with - zooms out, by one step within the slider's range.
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    AssetReloadSnapshot makeSnapshot() const;
    void applyReload(const AssetReloadSnapshot &snapshot, const ShownAssetList &filtered,
                     const QList<Asset> &editedThatPass);
    // What the grid shows, when a later snapshot may only add the assets appended to the library since.
    struct ShownList {
        AssetReloadSnapshot::ShownList list;
        SidebarItem item;
        SearchFilter filter;
        QString searchText;
    };
    // The list the grid shows after `snapshot`'s pass, when appended assets can join it in place: its
    // order and membership must not move with the clock or follow a ranking.
    static std::optional<ShownList> shownListOf(const AssetReloadSnapshot &snapshot);
    QCoro::Task<void> rankSearchText(QString query, CancellationToken token);
    void setEmptyStateAction(const QString &title, std::function<void()> handler);
    void updateTitle();
    void showLibrarySetup(bool animated);
    void hideLibrarySetup(bool animated);
    void removeLibrarySetup();
    void openLibraryFromSetup(const Library &library);

    // Puts `view` over the grid's place and fades from `from`'s view to `to`'s; `finished` runs at the
    // end unless a later change of mode replaced this one.
    void fadeBetweenModes(ContentMode from, ContentMode to, bool animated, std::function<void()> finished = {});
    void pinModeView(QWidget &view);
    void placeModeViews();
    void finishPreviewExit(bool backToGraph);
    // The toolbar in its preview form for the paged list: counter, and the zoom slider's range 1...10.
    void showPreviewToolbar();
    // Leaves the preview's keys alone and puts the pointer back.
    void releasePreviewKeys();
    // The graph's side of a preview: the graph opens over a shown preview and goes back to it.
    QWidget *leavePreviewForGraph();
    QWidget *returnToPreviewFromGraph();
    // The graph's share of leaving a preview opened over it, once the fade has ended.
    void graphDidReturnFromPreview();

    LibraryManager &m_library;
    Clock &m_clock;
    UserDefaults &m_defaults;
    ContentToolbarView *m_toolbar = nullptr;
    AssetGridView *m_grid = nullptr;
    SimilarityGraphMode *m_similarityGraph = nullptr;
    ContentReloadPipeline m_pipeline;
    mutable assetfiltering::BaseListMemo m_baseListMemo; // snapshots reuse the collection's list until it changes
    std::optional<ShownList> m_shown;
    SidebarItem m_currentItem;
    QString m_currentSearchText;
    SearchFilter m_currentFilter;
    QList<Uuid> m_filteredAssetIDs;
    QList<Uuid> m_semanticSearchResultIDs; // best first
    TaskHandle<void> m_semanticSearchTask;
    ContentFilterDelegate *m_filterDelegate = nullptr;
    LibrarySetupScreenFactory m_librarySetupScreenFactory;
    QPointer<LibrarySetupOverlay> m_librarySetupOverlay;
    bool m_isShowingLibrarySetup = false;
    bool m_hasResolvedInitialLibraryState = false;
    // A library just opened: the first reload that shows it asks for its search index.
    bool m_asksForSearchIndexOnceShown = false;

    ContentCrossFade *m_modeFade;
    // Inline preview.
    QPointer<PreviewContentView> m_previewContentView;
    bool m_isPreviewMode = false;
    // The grid's entries taken at entry, never refreshed while the preview is open; each asset is read as
    // it is when shown.
    QList<ShownAsset> m_previewAssets;
    qsizetype m_previewIndex = 0;
    PreviewOrigin m_previewOrigin = PreviewOrigin::grid;
};

} // namespace tarvel
