/*
 * Drives a MainSplitView by posting library notifications, calling its methods and sending mouse
 * events, then checks the sidebar and what the content pane was told. The view asks a callback for
 * the library's readiness, so a test sets `readiness` before it posts the notification that makes
 * the view look. Animations run on a manual clock and stand still until a test advances it. The
 * content pane is a recorder that keeps the calls it receives for the checks.
 */
#include "shell/contentpane.h"
#include "shell/mainsplitview.h"
#include "library/librarynotification.h"
#include "platform/manualclock.h"
#include "platform/notificationcenter.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace tarvel;
using std::chrono::milliseconds;

namespace {

// Stores what the split view asks of its content pane and draws nothing.
struct RecordingContentPane final : ContentPane {
    void showSidebarItem(const SidebarItem &item) override { shownItems.push_back(item); }
    void setInspectorCollapsed(bool collapsed, bool) override {
        inspectorCollapsed = collapsed;
        // Counts calls rather than changes, so a call that repeats the current value is noticed as
        // well.
        ++usersInspectorChoices;
    }
    void setInspectorHiddenForLibrarySetup(bool hidden, bool) override { inspectorHiddenForSetup = hidden; }
    // The two reasons for hiding are kept apart: when set-up ends, an inspector that was collapsed
    // through setInspectorCollapsed still counts as collapsed.
    bool isInspectorCollapsed() const override { return inspectorCollapsed || inspectorHiddenForSetup; }
    void setSidebarToggleInset(double inset) override { insets.push_back(inset); }
    void showLibrarySetupBeforeFirstShow() override { coveredBeforeFirstShow = true; }
    QList<QWidget *> readingOrderRegions() const override { return {}; }

    std::vector<SidebarItem> shownItems;
    bool coveredBeforeFirstShow = false;
    bool inspectorCollapsed = false;
    bool inspectorHiddenForSetup = false;
    // Set-up's hiding is not a user's choice: the shell never stores one.
    int usersInspectorChoices = 0;
    std::vector<double> insets;
};

struct MainSplitViewFixture : ::testing::Test {
    MainSplitViewFixture() {
        // Made in the constructor's body, when the clock, the notification centre and `readiness`
        // already exist.
        view = std::make_unique<MainSplitView>(
            MainSplitView::Dependencies{clock, notifications, [this] { return readiness; }});
        view->resize(1200, 800);
        view->setContentView(new QWidget, &content);
    }

    void post(const QString &name) { notifications.post(name); }
    // Drags the edge between sidebar and content to `x` with the mouse, as the user would.
    void dragSidebarEdgeTo(int x) {
        auto *handle = view->findChild<QWidget *>(QStringLiteral("SidebarResizeHandle"));
        // The view is not shown in the dragging test, so isVisible would be false; isVisibleTo
        // asks whether the handle would show if the view did.
        ASSERT_TRUE(handle && handle->isVisibleTo(view.get()));
        const QPointF grab = handle->rect().center();
        sendMouse(handle, QEvent::MouseButtonPress, grab, Qt::LeftButton, Qt::LeftButton);
        // `x` is measured in the handle's parent, while a mouse event carries a position local to
        // the widget that receives it.
        const QPointF target = handle->mapFromParent(QPointF(x, grab.y()));
        // As in Qt's own events, a move names no causing button but lists the left one as held;
        // the release below does the reverse.
        sendMouse(handle, QEvent::MouseMove, target, Qt::NoButton, Qt::LeftButton);
        sendMouse(handle, QEvent::MouseButtonRelease, target, Qt::LeftButton, Qt::NoButton);
    }
    static void sendMouse(QWidget *target, QEvent::Type type, QPointF at, Qt::MouseButton button,
                          Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, target->mapToGlobal(at), button, buttons, Qt::NoModifier);
        // sendEvent delivers at once, so the drag has taken effect on return without an event
        // loop.
        QApplication::sendEvent(target, &event);
    }
    int sidebarPaneWidth() const {
        // Reads the limit set on the pane instead of its actual width, which may lag behind until
        // the view is shown and laid out.
        return view->findChild<QWidget *>(QStringLiteral("SidebarPane"))->maximumWidth();
    }
    // One second outlasts the sidebar's slide, so the view is at rest afterwards.
    void finishAnimations() { clock.advance(milliseconds(1000)); }

    ManualClock clock;
    NotificationCenter notifications;
    // The default means no library. The tests use {true, true, false} for an open library and
    // {false, false, true} for one still opening.
    LibraryReadiness readiness;
    RecordingContentPane content;
    // Declared last so that it is destroyed first, while the clock, notifications and content pane
    // it was given still exist.
    std::unique_ptr<MainSplitView> view;
};

TEST_F(MainSplitViewFixture, start_up_without_a_library_collapses_the_sidebar_and_the_inspector) {
    EXPECT_FALSE(view->isInLibrarySetupMode()) << "nothing happens before start-up has looked for a library";
    // A close that arrives before the initial resolution must not start set-up, although
    // `readiness` already reports no library.
    post(LibraryNotification::libraryDidClose);
    EXPECT_FALSE(view->isInLibrarySetupMode());
    EXPECT_FALSE(view->isSidebarCollapsed());

    post(LibraryNotification::initialLibraryResolutionDidComplete);
    EXPECT_TRUE(view->isInLibrarySetupMode());
    EXPECT_TRUE(view->isSidebarCollapsed());
    EXPECT_DOUBLE_EQ(view->sidebarOpacity(), 0);
    EXPECT_TRUE(content.inspectorHiddenForSetup);
    EXPECT_EQ(content.usersInspectorChoices, 0);
    // The toolbar inset is 86 with the sidebar collapsed and 16 with it open.
    EXPECT_DOUBLE_EQ(content.insets.back(), 86);
}

TEST_F(MainSplitViewFixture, opening_a_library_slides_the_sidebar_back_and_expands_the_inspector) {
    post(LibraryNotification::initialLibraryResolutionDidComplete);
    readiness = {true, true, false};
    post(LibraryNotification::libraryDidOpen);

    EXPECT_FALSE(view->isInLibrarySetupMode());
    // Set-up ends and the inspector returns at once, while the sidebar still needs the clock to
    // slide in.
    EXPECT_TRUE(view->isAnimatingSidebarToggle());
    EXPECT_FALSE(content.inspectorHiddenForSetup);
    EXPECT_EQ(content.usersInspectorChoices, 0);
    finishAnimations();
    EXPECT_FALSE(view->isAnimatingSidebarToggle());
    EXPECT_FALSE(view->isSidebarCollapsed());
    EXPECT_DOUBLE_EQ(view->sidebarOpacity(), 1);
    EXPECT_DOUBLE_EQ(content.insets.back(), 16);
}

TEST_F(MainSplitViewFixture, a_library_that_is_opening_keeps_the_panes_open) {
    readiness = {false, false, true};
    post(LibraryNotification::initialLibraryResolutionDidComplete);
    EXPECT_FALSE(view->isInLibrarySetupMode());
    post(LibraryNotification::libraryDidClose); // the close that precedes a switch
    EXPECT_FALSE(view->isInLibrarySetupMode());
    EXPECT_FALSE(view->isSidebarCollapsed());
}

// No initial resolution is posted here: having opened a library is enough for the later close to
// enter set-up, unlike the lone close in the start-up test.
TEST_F(MainSplitViewFixture, closing_the_last_library_collapses_both_panes_again_without_animation) {
    readiness = {true, true, false};
    post(LibraryNotification::libraryDidOpen);
    EXPECT_FALSE(view->isInLibrarySetupMode());
    readiness = {};
    post(LibraryNotification::libraryDidClose);
    EXPECT_TRUE(view->isInLibrarySetupMode());
    EXPECT_TRUE(view->isSidebarCollapsed());
    EXPECT_FALSE(view->isAnimatingSidebarToggle());
}

TEST_F(MainSplitViewFixture, toggling_hides_then_shows_the_sidebar_moving_the_toolbar_button) {
    view->toggleSidebar();
    // The collapsed state flips when the slide starts, not when it ends.
    EXPECT_TRUE(view->isSidebarCollapsed());
    EXPECT_TRUE(view->isAnimatingSidebarToggle());
    clock.advance(milliseconds(128)); // the eighth tick, just past mid-time
    // Eight ticks of 16 ms make 128 ms. Halfway between 16 and 86 is 51, and the tolerance of 3
    // covers being slightly past the middle.
    EXPECT_NEAR(content.insets.back(), 51, 3);
    finishAnimations();
    EXPECT_DOUBLE_EQ(view->sidebarOpacity(), 0);
    EXPECT_DOUBLE_EQ(content.insets.back(), 86);

    view->toggleSidebar();
    // 100 ms falls inside the 120 ms during which the returning sidebar stays transparent.
    clock.advance(milliseconds(100));
    EXPECT_DOUBLE_EQ(view->sidebarOpacity(), 0) << "transparent for the first 0.12 s";
    finishAnimations();
    EXPECT_FALSE(view->isSidebarCollapsed());
    EXPECT_DOUBLE_EQ(view->sidebarOpacity(), 1);
    EXPECT_EQ(view->sidebarWidth(), MainSplitView::sidebarInitialWidth);
    EXPECT_DOUBLE_EQ(content.insets.back(), 16);
}

TEST_F(MainSplitViewFixture, dragging_the_sidebar_edge_resizes_it_within_its_bounds_and_the_width_is_kept) {
    struct Drag {
        int toX;
        int width;
    };
    // 270 and 255 lie within the bounds and are taken as they are; 520 and 90 lie outside and stop
    // at the maximum and the minimum. The last drag leaves 255, the width that must survive hiding
    // and showing below.
    for (const Drag drag : {Drag{270, 270}, Drag{520, MainSplitView::sidebarMaximumWidth},
                            Drag{90, MainSplitView::sidebarMinimumWidth}, Drag{255, 255}}) {
        dragSidebarEdgeTo(drag.toX);
        EXPECT_EQ(view->sidebarWidth(), drag.width) << "dragged to " << drag.toX;
        EXPECT_EQ(sidebarPaneWidth(), drag.width) << "dragged to " << drag.toX;
    }

    view->toggleSidebar();
    finishAnimations();
    view->toggleSidebar();
    finishAnimations();

    EXPECT_EQ(sidebarPaneWidth(), 255);
    dragSidebarEdgeTo(280);
    EXPECT_EQ(sidebarPaneWidth(), 280) << "the edge can still be dragged after the sidebar came back";
}

TEST_F(MainSplitViewFixture, collapsing_a_collapsed_sidebar_only_makes_it_transparent) {
    view->setSidebarCollapsed(true, false);
    // The second call finds the sidebar already collapsed; it must neither start an animation nor
    // bring back the opacity.
    view->setSidebarCollapsed(true, false);
    EXPECT_TRUE(view->isSidebarCollapsed());
    EXPECT_FALSE(view->isAnimatingSidebarToggle());
    EXPECT_DOUBLE_EQ(view->sidebarOpacity(), 0);
}

TEST_F(MainSplitViewFixture, a_sidebar_selection_is_remembered_and_shown_by_the_content_pane) {
    const SidebarItem trash = SidebarItem::of(SidebarItem::Kind::trash);
    view->selectSidebarItem(trash);
    EXPECT_EQ(view->currentSidebarItem(), trash);
    // Exactly one call must reach the content pane for one selection.
    ASSERT_EQ(content.shownItems.size(), 1u);
    EXPECT_EQ(content.shownItems.front(), trash);
}

TEST_F(MainSplitViewFixture, plugged_in_views_fill_their_panes_and_a_replaced_view_is_deleted) {
    QPointer<QWidget> first = new QWidget;
    view->setSidebarView(first);
    view->setSidebarView(new QWidget);
    // The QPointer clears itself when its widget is destroyed. No event loop runs in between, so
    // the old view must be deleted directly; a deleteLater would still be pending here.
    EXPECT_TRUE(first.isNull());
    // The widths below are real layout results, so the view has to be shown first.
    view->show();
    EXPECT_EQ(view->sidebarView()->width(), MainSplitView::sidebarInitialWidth);
    EXPECT_GE(view->contentView()->width(), MainSplitView::contentMinimumWidth);
}

} // namespace
