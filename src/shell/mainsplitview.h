#pragma once

#include "shell/sidebartransition.h"
#include "model/sidebaritem.h"
#include "platform/observerlist.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

class QGraphicsOpacityEffect;
class QHBoxLayout;

namespace tarvel {

class Clock;
class ContentPane;
class LibraryManager;
class ModalStack;
class NotificationCenter;
class SidebarPane;
class SidebarResizeHandle;

// What the window needs to know of the library to decide on library-setup mode.
struct LibraryReadiness {
    bool hasCurrentLibrary = false;
    bool isLoaded = false;
    bool isOpening = false;

    static LibraryReadiness of(const LibraryManager &manager);
    bool isReady() const { return hasCurrentLibrary && isLoaded; }
};

// The content of the main window: the sidebar pane on the left, the content pane (grid, toolbar and
// inspector) on the right, and above both the modal stack. The sidebar and content views are made by
// their own layers and plugged in:
//   window.splitView().setSidebarView(sidebarWidget, sidebarPane);
//   window.splitView().setContentView(contentWidget, contentPane);
// Panes not plugged in stay empty.
//
// It also decides library-setup mode: once start-up has looked for a library, and whenever a library
// opens or closes, the sidebar and inspector collapse while no library is ready and none is opening, and
// come back (the sidebar sliding in) when one opens.
//
// A main-thread widget.
class MainSplitView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int sidebarMinimumWidth = 220;
    static constexpr int sidebarMaximumWidth = 300;
    static constexpr int sidebarInitialWidth = 240;
    static constexpr int contentMinimumWidth = 400;

    struct Dependencies {
        Clock &clock;
        NotificationCenter &notifications;
        std::function<LibraryReadiness()> readiness;
    };

    explicit MainSplitView(Dependencies dependencies, QWidget *parent = nullptr);
    ~MainSplitView() override;

    // Puts `view` in its pane (the split view takes ownership; a view put there before is deleted).
    // `pane` is what the shell asks of the view; it may be null while the view offers nothing yet.
    void setSidebarView(QWidget *view, SidebarPane *pane = nullptr);
    void setContentView(QWidget *view, ContentPane *pane = nullptr);
    QWidget *sidebarView() const { return m_sidebarView; }
    QWidget *contentView() const { return m_contentView; }
    ContentPane *contentPane() const { return m_contentPane; }
    SidebarPane *sidebarPane() const { return m_sidebarPane; }

    ModalStack &modalStack() const { return *m_modalStack; }

    // ---- Keyboard ----
    // Moves the focus to the next (or previous) control in reading order, as Tab (Shift+Tab) does: the
    // sidebar's, then the content pane's, and round again; a hidden sidebar or inspector is passed over.
    // False when the focus is elsewhere (a modal card): the window's own order holds there.
    bool moveFocusInReadingOrder(bool next);
    QList<QWidget *> readingOrderRegions() const;

    // ---- Sidebar ----
    bool isSidebarCollapsed() const { return m_sidebarCollapsed; }
    double sidebarOpacity() const { return m_sidebarOpacity; }
    // The width of the open sidebar. The user drags it between the minimum and the maximum; it is kept
    // through collapsing and showing again for the rest of the session.
    int sidebarWidth() const { return m_sidebarWidth; }
    void setSidebarWidth(int width);
    // Shows or hides the sidebar; animated, it slides (toggleSidebar), else it changes at once.
    void setSidebarCollapsed(bool collapsed, bool animated);
    // Slides the sidebar in when hidden and out when shown, moving the toolbar's toggle button along.
    void toggleSidebar();
    // True from the start of a toggle until the pane has finished moving.
    bool isAnimatingSidebarToggle() const { return m_animatingSidebarToggle; }

    // ---- Selection ----
    // The sidebar's selection: remembered and shown by the content pane.
    void selectSidebarItem(const SidebarItem &item);
    SidebarItem currentSidebarItem() const { return m_currentSidebarItem; }

    // ---- Library-setup mode ----
    bool isInLibrarySetupMode() const { return m_inLibrarySetupMode; }
    bool hasResolvedInitialLibraryState() const { return m_hasResolvedInitialLibraryState; }
    void updateLibrarySetupMode(bool animated);
    // Start-up found no library to reopen: the mode starts before the window is first shown, so that the
    // set-up screen covers the content pane and the sidebar and the inspector are collapsed in the first
    // frame without ever being shown, laid out or polished for it; the end of start-up's look for a
    // library then changes nothing.
    void enterLibrarySetupModeBeforeFirstShow();

signals:
    void sidebarCollapsedChanged(bool collapsed);

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void applySidebarFrame(double widthFraction, double opacity);
    void updateSidebarToggleInset();
    void placeResizeHandle();
    void observeLibraryState();

    Dependencies m_dependencies;
    QHBoxLayout *m_paneLayout;
    QWidget *m_sidebarHolder;
    QWidget *m_contentHolder;
    QPointer<QWidget> m_sidebarView;
    QPointer<QWidget> m_contentView;
    SidebarPane *m_sidebarPane = nullptr;
    ContentPane *m_contentPane = nullptr;
    QGraphicsOpacityEffect *m_sidebarOpacityEffect = nullptr;
    SidebarResizeHandle *m_resizeHandle;
    ModalStack *m_modalStack;
    SidebarTransition m_sidebarTransition;
    QList<ObserverId> m_observers;

    int m_sidebarWidth = sidebarInitialWidth;
    bool m_sidebarCollapsed = false;
    double m_sidebarOpacity = 1;
    bool m_animatingSidebarToggle = false;
    SidebarItem m_currentSidebarItem;
    bool m_inLibrarySetupMode = false;
    bool m_hasResolvedInitialLibraryState = false;
};

} // namespace tarvel
