/*
 * Shows one library asset in a scrolling column, or an empty state when there is none. A selection
 * enters through updateSelection, which looks up its first id in the library and passes the result
 * to configure; configure stores the asset and feeds the preview, then the sections in the order
 * they were added, then the note under the preview. Library changes look the asset up again by id
 * and take the same path, or move on to another selected asset. Preview modes and action handlers
 * arrive separately and together decide the primary button's action and whether it is enabled.
 */
#include "browser/inspector/inspectorviewcontroller.h"

#include "browser/grid/assetgridview.h"
#include "browser/grid/overlayscrollbar.h"
#include "browser/inspector/inspectoractionsbar.h"
#include "browser/inspector/inspectoraitagssection.h"
#include "browser/inspector/inspectoreditactions.h"
#include "browser/inspector/inspectorinfosection.h"
#include "browser/inspector/inspectornotessection.h"
#include "browser/inspector/inspectorheaderview.h"
#include "browser/inspector/inspectorpreviewview.h"
#include "browser/inspector/navigationbadgeview.h"
#include "browser/inspector/undrawnthumbnailnote.h"
#include "design/appbutton.h"
#include "design/fonts.h"
#include "design/tokencolors.h"
#include "design/tokenicon.h"
#include "design/tokenlabel.h"
#include "library/assetlookup.h"
#include "library/librarymanager.h"
#include "library/librarynotification.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QTextEdit>
#include <QVBoxLayout>

// The inspector's column, the selection it shows and the library notifications it follows.

namespace tarvel {

namespace {

constexpr int previewInset = 8;
// Measured from the pane's edge, like previewInset. The column's own margin already gives 8, so
// the inner layouts add 20 - 8 = 12, while the preview stays at 8.
constexpr int stackInset = 20;
constexpr int bottomInset = 20;
constexpr int previewToStack = 16;
constexpr int previewToNote = 8;
constexpr int emptyStateIconSide = 24;

// The 1-pixel line across the middle of a divider row.
class DividerRow final : public QWidget {
public:
    DividerRow() { setFixedHeight(InspectorViewController::dividerRowHeight); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        // Integer division: a row 9 pixels high gets its line at y = 4, with four pixels on either
        // side.
        painter.fillRect(QRect(0, height() / 2, width(), 1), colors::borderSubtle().resolve());
    }
};

// QTextEdit and QPlainTextEdit do not derive from each other, so both are tested. A null widget
// gives false.
bool isTextEditor(const QWidget *widget) {
    return qobject_cast<const QLineEdit *>(widget) || qobject_cast<const QTextEdit *>(widget) ||
           qobject_cast<const QPlainTextEdit *>(widget);
}

} // namespace

// The parameter is moved into m_services first, so the members after it are built from m_services
// and not from the emptied parameter. m_contentView starts without a parent, because setWidget
// below hands it to the scroll area.
InspectorViewController::InspectorViewController(AssetGridServices services, QWidget *parent)
    : LibraryViewController(parent)
    , m_services(std::move(services))
    , m_editActions(new InspectorEditActions(m_services, this))
    , m_scrollView(new QScrollArea(this))
    , m_contentView(new QWidget)
    , m_stack(new QVBoxLayout)
    , m_previewView(new InspectorPreviewView(m_services, m_contentView))
    , m_undrawnThumbnailNote(new UndrawnThumbnailNote(m_contentView))
    , m_headerView(new InspectorHeaderView(m_contentView))
    , m_actionsBar(new InspectorActionsBar(m_services.clock, m_contentView))
    , m_emptyStateView(makeEmptyState()) {
    m_scrollView->setFrameShape(QFrame::NoFrame);
    // The content widget follows the viewport's width, so the column only ever scrolls vertically.
    m_scrollView->setWidgetResizable(true);
    m_scrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab goes from control to control, each scrolled into sight; the column itself is no stop.
    m_scrollView->setFocusPolicy(Qt::NoFocus);
    // The column keeps its width whether it scrolls or not: the scroller floats over its right margin.
    (new OverlayScrollBar(m_services.clock))->follow(*m_scrollView);
    // Lets the canvas colour filled in by paintEvent show behind the column.
    m_scrollView->viewport()->setAutoFillBackground(false);
    m_scrollView->setWidget(m_contentView);
    // After setWidget, which fills the widget's background: the pane's own background shows through,
    // the same with an asset as in the empty state.
    m_contentView->setAutoFillBackground(false);

    auto *column = new QVBoxLayout(m_contentView);
    column->setContentsMargins(previewInset, previewInset, previewInset, bottomInset);
    // With no automatic spacing, each gap in this column is one of the explicit margins and
    // spacings below.
    column->setSpacing(0);
    column->addWidget(m_previewView);
    // Right under the picture it speaks of, where it is seen without scrolling; its text lines up with
    // the sections'.
    auto *note = new QVBoxLayout;
    note->setContentsMargins(stackInset - previewInset, previewToNote, stackInset - previewInset, 0);
    note->addWidget(m_undrawnThumbnailNote);
    column->addLayout(note);
    column->addSpacing(previewToStack);
    m_stack->setContentsMargins(stackInset - previewInset, 0, stackInset - previewInset, 0);
    m_stack->setSpacing(stackSpacing);
    column->addLayout(m_stack);
    // Takes up the spare height when the content is shorter than the viewport, so the sections
    // stay at the top instead of spreading out.
    column->addStretch(1);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    // The scroll view and the empty state share this layout. configure and showEmptyState show one
    // and hide the other, and a hidden widget takes no room here.
    root->addWidget(m_scrollView);
    root->addWidget(m_emptyStateView);

    // The sections are built last because addSection puts them into m_contentView and m_stack,
    // which must already be in place.
    setupSections();
    connectSectionRequests();
    updatePrimaryActionMode();
    showEmptyState();
}

InspectorViewController::~InspectorViewController() = default;

// The column below the preview. Sections appear in this order, each fed the shown asset by configure.
void InspectorViewController::setupSections() {
    // The same object is passed twice: once as the widget to lay out and once as the section to
    // feed.
    addSection(*m_headerView, *m_headerView, SectionGap::wide);
    addSection(*m_actionsBar, *m_actionsBar, SectionGap::divider);
    setupContentSections();
}

// The order of calls sets both the order on screen and the order in which configure feeds the
// sections. m_sections holds plain pointers and deletes nothing; the widget belongs to
// m_contentView, its new parent.
void InspectorViewController::addSection(QWidget &view, InspectorSection &section, SectionGap gapAfter) {
    view.setParent(m_contentView);
    m_stack->addWidget(&view);
    m_sections.append(&section);
    switch (gapAfter) {
    case SectionGap::standard:
        return;
    case SectionGap::wide:
        // 16 in all between this section and the next.
        m_stack->addSpacing(16 - stackSpacing);
        return;
    case SectionGap::divider:
        // Needs no parent here: m_stack already sits inside m_contentView's layout, which adopts
        // the row.
        m_stack->addWidget(new DividerRow);
        return;
    }
}

// Runs in the constructor's initializer list, so it must not touch members that may not be set
// yet; it uses `this` only as a parent. The stretches at both ends keep the group vertically
// centred.
QWidget *InspectorViewController::makeEmptyState() {
    auto *view = new QWidget(this);
    auto *icon = new TokenIcon(QStringLiteral("photo.on.rectangle"), emptyStateIconSide, colors::contentStrong(), view);
    auto *title = new TokenLabel(QStringLiteral("No Selection"), fonts::system(14, QFont::Medium),
                                 colors::contentStrong(), view);
    auto *subtitle = new TokenLabel(QStringLiteral("Select an asset to view details"), fonts::system(12),
                                    colors::contentSubtle(), view);
    auto *stack = new QVBoxLayout(view);
    stack->setSpacing(0);
    stack->addStretch(1);
    stack->addWidget(icon, 0, Qt::AlignHCenter);
    stack->addSpacing(20);
    stack->addWidget(title, 0, Qt::AlignHCenter);
    stack->addSpacing(4);
    stack->addWidget(subtitle, 0, Qt::AlignHCenter);
    stack->addStretch(1);
    return view;
}

// ---- Selection ----

std::optional<Asset> InspectorViewController::libraryAsset(const Uuid &id) const {
    return assetWithID(m_services.library.assets.get(), id);
}

// Only the first id is shown, so the index is 0: with three ids the preview is told 0 of 3. If
// that id is not in the library, configure shows the empty state, but the ids stay stored so that
// handleAssetsDidChange can still find another one.
void InspectorViewController::updateSelection(const QList<Uuid> &ids) {
    m_selectedAssetIDs = ids;
    m_totalSelected = int(ids.size());
    if (ids.isEmpty()) {
        showEmptyState();
        return;
    }
    configure(libraryAsset(ids.first()), 0, m_totalSelected);
}

void InspectorViewController::followGridSelection(AssetGridView &grid) {
    updateSelection(grid.selectionInDisplayOrder());
    connect(&grid, &AssetGridView::gridSelectionDidChange, this,
            [this, view = QPointer<AssetGridView>(&grid)] {
                // The signal only says that something changed; the selection is read from the grid
                // at that moment, and a grid that has been destroyed is skipped.
                if (view)
                    updateSelection(view->selectionInDisplayOrder());
            });
}

// Also the way to refresh: called again with the same asset id, it hands the new data to every
// section, and each one decides by the id whether to keep what the user is doing.
void InspectorViewController::configure(const std::optional<Asset> &asset, int index, int total) {
    m_currentAsset = asset;
    m_currentIndex = index;
    m_totalSelected = total;
    if (!asset) {
        showEmptyState();
        return;
    }
    m_emptyStateView->hide();
    m_scrollView->show();
    m_previewView->configure(*asset, index, total);
    for (InspectorSection *section : std::as_const(m_sections))
        section->configure(*asset);
    m_undrawnThumbnailNote->showReason(m_services.library.undrawnThumbnails(asset->id));
}

// Drops the shown asset but leaves m_selectedAssetIDs alone, and the hidden sections are not told.
// A caller that wants the selection forgotten has to clear it too.
void InspectorViewController::showEmptyState() {
    m_currentAsset.reset();
    m_scrollView->hide();
    m_emptyStateView->show();
}

bool InspectorViewController::isShowingEmptyState() const { return !m_currentAsset; }

// Fetches the asset's present data and keeps the index and total. If the asset has left the
// library nothing happens here; handleAssetsDidChange picks the next one.
void InspectorViewController::refreshCurrentAsset() {
    if (!m_currentAsset)
        return;
    if (const std::optional<Asset> asset = libraryAsset(m_currentAsset->id))
        configure(asset, m_currentIndex, m_totalSelected);
}

// ---- Preview modes ----

void InspectorViewController::setPreviewModes(const PreviewModes &modes) {
    m_previewModes = modes;
    updatePreviewBadgeVisibility();
    updatePrimaryActionMode();
}

void InspectorViewController::updatePreviewBadgeVisibility() {
    InspectorPreviewView &preview = *m_previewView;
    // Set before the early return, so the preview knows the mode even while no badge has been
    // made.
    preview.isInPreviewMode = m_previewModes.isInlinePreviewMode || m_previewModes.isGraphPreviewMode;
    NavigationBadgeView *badge = preview.navigationBadge();
    if (!badge)
        return;
    badge->setVisible(!preview.isInPreviewMode && preview.shouldShowBadge());
}

// Inline preview is tested first and so wins when both modes are set. Inline opened from the graph
// gives openInFinder, inline otherwise exploreSimilar, the graph alone viewInFull, and no preview
// exploreSimilar.
void InspectorViewController::updatePrimaryActionMode() {
    using Mode = InspectorActionsBar::PrimaryActionMode;
    Mode mode = Mode::exploreSimilar;
    if (m_previewModes.isInlinePreviewMode)
        mode = m_previewModes.isInlinePreviewFromGraph ? Mode::openInFinder : Mode::exploreSimilar;
    else if (m_previewModes.isGraphPreviewMode)
        mode = Mode::viewInFull;
    m_actionsBar->setPrimaryActionMode(mode);
    // openInFinder does not depend on m_actionHandlers, so it is enabled at all times; the other
    // two modes need their handler, and without it the button is disabled.
    const bool handled = mode == Mode::openInFinder ||
                         (mode == Mode::exploreSimilar ? bool(m_actionHandlers.exploreSimilar)
                                                       : bool(m_actionHandlers.viewInFull));
    m_actionsBar->primaryButton().setEnabled(handled);
}

// Replaces the whole set of handlers. The button must be worked out again because its enabled
// state depends on which of them are present.
void InspectorViewController::setActionHandlers(ActionHandlers handlers) {
    m_actionHandlers = std::move(handlers);
    updatePrimaryActionMode();
}

void InspectorViewController::savePendingEdits() { m_notesSection->flush(); }

// ---- Library notifications ----

void InspectorViewController::setupObservers() {
    LibraryViewController::setupObservers();
    observeLibraryNotifications();
    // Another library opening closes this one first: notes typed within the last half second are saved to
    // the library they belong to while it is still open.
    m_services.library.isOpeningLibrary.observe(this, [this](bool opening) {
        if (opening)
            savePendingEdits();
    });
    // The reason shown in the note is read from the library and not from the asset, so it is
    // fetched again by running configure. A notification without a usable id is ignored.
    observeNotification(LibraryNotification::thumbnailDrawingDidChange, [this](const Notification &notification) {
        const QVariant id = notification.userInfo.value(QStringLiteral("assetID"));
        if (m_currentAsset && id.canConvert<Uuid>() && id.value<Uuid>() == m_currentAsset->id)
            refreshCurrentAsset();
    });
    observeNotification(LibraryNotification::assetProcessingStateChanged, [this](const Notification &notification) {
        const QVariant id = notification.userInfo.value(QStringLiteral("assetID"));
        if (id.canConvert<Uuid>())
            processingStateChanged(id.value<Uuid>());
    });
}

// For example, with A, B and C selected and A shown, removing A leaves B and C, so B is shown as
// the first of 2. If none survive, the empty list leads to the empty state.
void InspectorViewController::handleAssetsDidChange() {
    if (m_currentAsset && libraryAsset(m_currentAsset->id)) {
        refreshCurrentAsset();
        return;
    }
    if (m_selectedAssetIDs.isEmpty())
        return;
    // The shown asset left the library: the next selected asset that is still there, or none.
    QList<Uuid> surviving;
    for (const Uuid &id : std::as_const(m_selectedAssetIDs)) {
        if (libraryAsset(id))
            surviving.append(id);
    }
    updateSelection(surviving);
}

void InspectorViewController::handleLibraryDidClose() {
    // Cleared so that a later change of assets does not look for ids selected in the closed
    // library.
    m_selectedAssetIDs.clear();
    showEmptyState();
}

// Chips show tag and folder names and colours, which change without an asset change.
void InspectorViewController::handleFoldersDidChange() { refreshCurrentAsset(); }

void InspectorViewController::handleTagsDidChange() { refreshCurrentAsset(); }

// The state is read from the queue and not from the notification; an asset the queue has no entry
// for counts as idle. News about assets other than the shown one is dropped.
void InspectorViewController::processingStateChanged(const Uuid &assetID) {
    if (!m_currentAsset || m_currentAsset->id != assetID)
        return;
    const QHash<Uuid, AssetProcessingState> &states = m_services.library.visionQueue().processingStates().get();
    const AssetProcessingState state = states.value(assetID, AssetProcessingState::idle());
    m_aiTagsSection->setProcessingState(assetID, state);
    // A finished analysis changed the asset: every section shows the result.
    if (state.kind() == AssetProcessingState::Kind::completed)
        refreshCurrentAsset();
}

// ---- Background ----

void InspectorViewController::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), colors::surfaceCanvas().resolve());
}

void InspectorViewController::mousePressEvent(QMouseEvent *event) {
    // Clicks on controls and editors are theirs; what reaches the pane fell on its background.
    QWidget *focused = QApplication::focusWidget();
    // Only an editor inside this pane loses the focus; one elsewhere in the window keeps it.
    if (focused && isTextEditor(focused) && isAncestorOf(focused))
        focused->clearFocus();
    LibraryViewController::mousePressEvent(event);
}

} // namespace tarvel
