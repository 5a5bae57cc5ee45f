/*
 * Lays the sidebar and content holders side by side and keeps the sidebar's width, opacity and
 * resize handle, and the content pane's toggle inset, in step. Changes to the sidebar's frame go
 * through applySidebarFrame, called once for an immediate change or from the transition's callback
 * for a slide. Library notifications lead to updateLibrarySetupMode, which collapses or restores
 * the sidebar and inspector by the current readiness. m_sidebarCollapsed holds the state being
 * moved to, while m_animatingSidebarToggle tells that the pane is still on its way there.
 */
#include "shell/mainsplitview.h"

#include "shell/contentpane.h"
#include "shell/modalstack.h"
#include "shell/sidebarresizehandle.h"
#include "shell/tabstops.h"
#include "library/librarymanager.h"
#include "library/librarynotification.h"
#include "platform/notificationcenter.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>

#include <algorithm>
#include <cmath>

namespace tarvel {

// The values follow the order of the struct's fields; all three are bools, so a swapped pair would
// still compile.
LibraryReadiness LibraryReadiness::of(const LibraryManager &manager) {
    return {manager.currentLibrary.get().has_value(), manager.isLoaded.get(), manager.isOpeningLibrary.get()};
}

namespace {

QWidget *makePaneHolder(QWidget *parent) {
    auto *holder = new QWidget(parent);
    auto *layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return holder;
}

// The slot is a QPointer, so a view already destroyed elsewhere reads as null and the delete does
// nothing. `view` must not be the one already in the slot, since that one is deleted first. Null
// leaves the holder empty.
void replaceView(QWidget *holder, QPointer<QWidget> &slot, QWidget *view) {
    delete slot.data();
    slot = view;
    if (view)
        holder->layout()->addWidget(view);
}

} // namespace

// The transition takes its clock from m_dependencies because the parameter has been moved from by
// then; this relies on m_dependencies being declared before m_sidebarTransition.
MainSplitView::MainSplitView(Dependencies dependencies, QWidget *parent)
    : QWidget(parent)
    , m_dependencies(std::move(dependencies))
    , m_sidebarTransition(m_dependencies.clock) {
    setObjectName(QStringLiteral("MainSplitView"));
    m_paneLayout = new QHBoxLayout(this);
    m_paneLayout->setContentsMargins(0, 0, 0, 0);
    m_paneLayout->setSpacing(0); // the divider is invisible and takes no room
    m_sidebarHolder = makePaneHolder(this);
    m_sidebarHolder->setObjectName(QStringLiteral("SidebarPane"));
    m_sidebarHolder->setFixedWidth(m_sidebarWidth);
    m_contentHolder = makePaneHolder(this);
    m_contentHolder->setObjectName(QStringLiteral("ContentPane"));
    m_contentHolder->setMinimumWidth(contentMinimumWidth);
    m_paneLayout->addWidget(m_sidebarHolder);
    // The sidebar's width is fixed, so the content pane takes all the rest: 960 of 1200 pixels
    // beside a 240 pixel sidebar.
    m_paneLayout->addWidget(m_contentHolder, 1);

    // Made before the modal stack, so that a modal lies above it.
    m_resizeHandle = new SidebarResizeHandle(this);
    connect(m_resizeHandle, &SidebarResizeHandle::dragged, this, &MainSplitView::setSidebarWidth);
    m_modalStack = new ModalStack(this);
    observeLibraryState();
    updateLibrarySetupMode(false);
}

MainSplitView::~MainSplitView() {
    // The callbacks capture `this`, so none may stay registered once the view is gone.
    for (ObserverId id : std::as_const(m_observers))
        m_dependencies.notifications.removeObserver(id);
}

void MainSplitView::setSidebarView(QWidget *view, SidebarPane *pane) {
    replaceView(m_sidebarHolder, m_sidebarView, view);
    m_sidebarPane = pane;
}

void MainSplitView::setContentView(QWidget *view, ContentPane *pane) {
    replaceView(m_contentHolder, m_contentView, view);
    m_contentPane = pane;
    // A newly plugged-in pane knows nothing of the sidebar yet, so it is given the inset of the
    // present state.
    updateSidebarToggleInset();
}

// ---- Sidebar ----

void MainSplitView::setSidebarCollapsed(bool collapsed, bool animated) {
    if (collapsed != m_sidebarCollapsed) {
        if (animated) {
            toggleSidebar();
            return;
        }
        m_sidebarCollapsed = collapsed;
        emit sidebarCollapsedChanged(collapsed);
    }
    // Runs even when the state was already right, which brings width and opacity back to their end
    // values without emitting the signal again.
    applySidebarFrame(collapsed ? 0 : 1, collapsed ? 0 : 1);
}

void MainSplitView::setSidebarWidth(int width) {
    // A drag to 350 is kept as 300, one to 100 as 220. While the sidebar is collapsed or sliding
    // the width is only stored; the next frame applied multiplies by it.
    m_sidebarWidth = std::clamp(width, sidebarMinimumWidth, sidebarMaximumWidth);
    if (!m_sidebarCollapsed && !m_animatingSidebarToggle)
        applySidebarFrame(1, m_sidebarOpacity);
}

void MainSplitView::toggleSidebar() {
    const bool showing = m_sidebarCollapsed;
    m_animatingSidebarToggle = true;
    // The state flips and is announced before the slide begins, so listeners hear of the new state
    // while the pane is still moving.
    m_sidebarCollapsed = !showing;
    emit sidebarCollapsedChanged(m_sidebarCollapsed);
    m_sidebarTransition.start(showing, [this](const SidebarFrame &frame) {
        applySidebarFrame(frame.widthFraction, frame.opacity);
        // Once the pane has settled, later frames no longer move the toggle button; they only
        // apply width and opacity.
        if (m_contentPane && m_animatingSidebarToggle)
            m_contentPane->setSidebarToggleInset(frame.toggleInset);
        if (frame.paneSettled && m_animatingSidebarToggle) {
            m_animatingSidebarToggle = false;
            // applySidebarFrame placed the handle while the flag was still set, which kept it
            // hidden; with the flag cleared it can appear.
            placeResizeHandle();
            updateSidebarToggleInset();
        }
    });
}

void MainSplitView::applySidebarFrame(double widthFraction, double opacity) {
    m_sidebarOpacity = opacity;
    // A fraction of 0.5 on a 240 pixel sidebar gives 120. At 0 the holder is hidden as well, which
    // placeResizeHandle reads as an edge at 0.
    const int width = int(std::lround(m_sidebarWidth * widthFraction));
    m_sidebarHolder->setFixedWidth(width);
    m_sidebarHolder->setVisible(width > 0);
    placeResizeHandle();
    if (opacity >= 1) {
        // An opacity effect renders the pane off screen: only while it is needed.
        m_sidebarHolder->setGraphicsEffect(nullptr);
        // setGraphicsEffect deletes the effect it replaces, so the pointer must be cleared or the
        // next fade would use a dead object.
        m_sidebarOpacityEffect = nullptr;
        return;
    }
    if (!m_sidebarOpacityEffect) {
        m_sidebarOpacityEffect = new QGraphicsOpacityEffect(m_sidebarHolder);
        m_sidebarHolder->setGraphicsEffect(m_sidebarOpacityEffect);
    }
    m_sidebarOpacityEffect->setOpacity(opacity);
}

void MainSplitView::placeResizeHandle() {
    // isVisibleTo answers correctly before the window itself is shown. maximumWidth() is the width
    // just fixed, while width() may lag until the layout has run.
    const int edge = m_sidebarHolder->isVisibleTo(this) ? m_sidebarHolder->maximumWidth() : 0;
    m_resizeHandle->placeOverEdge(edge);
    // Only a sidebar that is fully open can be resized.
    m_resizeHandle->setVisible(edge > 0 && !m_sidebarCollapsed && !m_animatingSidebarToggle);
}

void MainSplitView::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    placeResizeHandle();
}

void MainSplitView::updateSidebarToggleInset() {
    if (m_contentPane)
        m_contentPane->setSidebarToggleInset(m_sidebarCollapsed ? SidebarTransition::collapsedInset
                                                                 : SidebarTransition::expandedInset);
}

// ---- Keyboard ----

QList<QWidget *> MainSplitView::readingOrderRegions() const {
    QList<QWidget *> regions;
    // The collapsed flag is set when a slide out begins, so Tab passes over the sidebar at once,
    // though it is still partly on screen.
    if (m_sidebarPane && !m_sidebarCollapsed && m_sidebarHolder->isVisibleTo(this))
        regions.append(m_sidebarPane->readingOrderRegions());
    if (m_contentPane)
        regions.append(m_contentPane->readingOrderRegions());
    return regions;
}

bool MainSplitView::moveFocusInReadingOrder(bool next) { return tabstops::moveFocus(readingOrderRegions(), next); }

// ---- Selection ----

void MainSplitView::selectSidebarItem(const SidebarItem &item) {
    m_currentSidebarItem = item;
    if (m_contentPane)
        m_contentPane->showSidebarItem(item);
}

// ---- Library-setup mode ----

void MainSplitView::observeLibraryState() {
    NotificationCenter &center = m_dependencies.notifications;
    m_observers.append(center.observe(LibraryNotification::libraryDidOpen, this, [this](const Notification &) {
        // An opened library settles the start-up question too, so a later close can enter set-up
        // mode even if the resolution notification has not come.
        m_hasResolvedInitialLibraryState = true;
        updateLibrarySetupMode(true);
    }));
    m_observers.append(center.observe(LibraryNotification::libraryDidClose, this,
                                      [this](const Notification &) { updateLibrarySetupMode(false); }));
    m_observers.append(center.observe(LibraryNotification::initialLibraryResolutionDidComplete, this,
                                      [this](const Notification &) {
                                          m_hasResolvedInitialLibraryState = true;
                                          updateLibrarySetupMode(false);
                                      }));
}

// Enters the mode when the library is neither ready nor opening, and leaves it when one is ready
// or, after start-up's look, being opened. Without a readiness function all three values are
// false, so the library counts as not ready.
void MainSplitView::updateLibrarySetupMode(bool animated) {
    const LibraryReadiness readiness = m_dependencies.readiness ? m_dependencies.readiness() : LibraryReadiness{};
    if (m_hasResolvedInitialLibraryState && !readiness.isReady() && !readiness.isOpening) {
        m_inLibrarySetupMode = true;
        setSidebarCollapsed(true, false);
        if (m_contentPane)
            m_contentPane->setInspectorHiddenForLibrarySetup(true, false);
        updateSidebarToggleInset();
        return;
    }
    // Before start-up has looked for a library, a close of nothing ready changes nothing.
    if (!readiness.isReady() && !m_hasResolvedInitialLibraryState)
        return;
    const bool wasInSetupMode = m_inLibrarySetupMode;
    m_inLibrarySetupMode = false;
    // Only leaving the mode brings the sidebar back; otherwise opening another library would undo
    // the user's own collapse.
    if (!wasInSetupMode)
        return;
    // The sidebar may have been shown again during the mode; it then needs no slide, only its full
    // frame.
    if (!m_sidebarCollapsed)
        applySidebarFrame(1, 1);
    else if (animated)
        toggleSidebar();
    else
        setSidebarCollapsed(false, false);
    if (m_contentPane)
        m_contentPane->setInspectorHiddenForLibrarySetup(false, animated);
    // During a slide the frames move the inset, and the settling frame sets the final one; setting
    // it here would make the button jump.
    if (!m_animatingSidebarToggle)
        updateSidebarToggleInset();
}

void MainSplitView::enterLibrarySetupModeBeforeFirstShow() {
    // Must precede the update, which otherwise returns early while no library is ready.
    m_hasResolvedInitialLibraryState = true;
    if (m_contentPane)
        m_contentPane->showLibrarySetupBeforeFirstShow();
    updateLibrarySetupMode(false);
}

void MainSplitView::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    updateLibrarySetupMode(false);
    if (!m_animatingSidebarToggle)
        updateSidebarToggleInset();
}

} // namespace tarvel
