/*
 * Checks the toolbar: its debounced search, the layout it picks for its width, the filter buttons
 * with their badges, the thumbnail slider, the preview controls and its look. The toolbar keeps
 * two sets of controls, glass and plain, of which one is shown at a time, and several tests check
 * that text, counts, widths and active state agree across both. The search pause runs on a manual
 * clock that tests move by hand, while fades and label transitions take real time and are waited
 * for. The last test follows typed text down to a real library's grid.
 */
#include "browser/content/contenttoolbarview.h"

#include "browser/content/contentviewcontroller.h"
#include "browser/content/glassbuttonwithbadge.h"
#include "browser/content/hoverableglassbutton.h"
#include "browser/content/toolbarsearchbox.h"
#include "browser/grid/gridfixture.h"
#include "design/appbutton.h"
#include "design/appiconbutton.h"
#include "design/appearance.h"
#include "design/countbadge.h"
#include "design/fonts.h"
#include "design/tokencolors.h"
#include "design/tokenslider.h"
#include "platform/manualclock.h"
#include "platform/userdefaults.h"
#include "support/pictureprobe.h"
#include "support/waituntil.h"

#include <QAbstractAnimation>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>

namespace tarvel {
namespace {

using namespace std::chrono_literals;
using toolbarlayout::ResponsiveMode;

// The member order matters: the window is destroyed before the list and the clock, and takes its
// child, the toolbar, with it while both still exist. The search callback captures `this`, so a
// fixture must stay where it was built.
struct ToolbarFixture {
    ManualClock clock;
    QStringList applied;
    QWidget window;
    ContentToolbarView *toolbar = new ContentToolbarView(clock, &window);
    explicit ToolbarFixture(int width = 1100) {
        toolbar->onSearch = [this](const QString &text) { applied << text; };
        resize(width);
        window.show();
        // Keyboard focus needs an active window; without one, hasFocus() would stay false.
        QApplication::setActiveWindow(&window);
    }
    // No layout manages the toolbar, so its geometry has to be set along with the window's. The
    // new width is what makes the toolbar choose its layout again.
    void resize(int width) {
        window.resize(width, 80);
        toolbar->setGeometry(0, 0, width, 48);
    }
};

// ---- Search ----

TEST(ContentToolbarView, typing_applies_the_search_once_200ms_after_the_last_key) {
    ToolbarFixture fixture;
    // Each key comes 150 ms after the one before and restarts the 200 ms pause, so 750 ms go by
    // without a search. The last 50 ms complete the pause after the "n", and the whole word is
    // applied once.
    for (const char *key : {"l", "o", "g", "i", "n"}) {
        QTest::keyClicks(&fixture.toolbar->searchField(), key);
        fixture.clock.advance(150ms);
    }
    EXPECT_TRUE(fixture.applied.isEmpty());
    fixture.clock.advance(50ms);
    EXPECT_EQ(fixture.applied, QStringList{"login"});
}

TEST(ContentToolbarView, return_applies_at_once_and_esc_clears_without_the_old_text) {
    ToolbarFixture fixture;
    QTest::keyClicks(&fixture.toolbar->searchField(), "hero");
    QTest::keyClick(&fixture.toolbar->searchField(), Qt::Key_Return);
    // Far longer than the pause: had Return left the pending search in place, "hero" would be
    // applied a second time here.
    fixture.clock.advance(1s);
    EXPECT_EQ(fixture.applied, QStringList{"hero"});

    // The field now holds "heros" with a new pause running. Esc must apply the empty text and drop
    // the pending one, so "heros" never shows up in the list.
    QTest::keyClicks(&fixture.toolbar->searchField(), "s");
    QTest::keyClick(&fixture.toolbar->searchField(), Qt::Key_Escape);
    fixture.clock.advance(1s);
    EXPECT_EQ(fixture.applied, (QStringList{"hero", ""}));
    EXPECT_TRUE(fixture.toolbar->searchBox().text().isEmpty());
    EXPECT_TRUE(fixture.toolbar->glassSearchBox().text().isEmpty());
}

TEST(ContentToolbarView, esc_in_an_empty_field_only_gives_up_the_focus) {
    ToolbarFixture fixture;
    QLineEdit &field = fixture.toolbar->searchField();
    field.setFocus();
    ASSERT_TRUE(field.hasFocus());
    // With nothing to clear, Esc reports no search at all, whereas on typed text it applies an
    // empty one. That keeps a mere loss of focus from causing a reload.
    QTest::keyClick(&field, Qt::Key_Escape);
    EXPECT_FALSE(field.hasFocus());
    EXPECT_TRUE(fixture.applied.isEmpty());
}

TEST(ContentToolbarView, clearing_before_the_pause_ends_never_applies_the_typed_text) {
    ToolbarFixture fixture;
    QTest::keyClicks(&fixture.toolbar->searchField(), "card");
    // Halfway through the 200 ms pause. Clearing must drop the waiting "card", which the following
    // second would otherwise bring out.
    fixture.clock.advance(100ms);
    fixture.toolbar->clearSearch();
    fixture.clock.advance(1s);
    EXPECT_EQ(fixture.applied, QStringList{""});
}

TEST(ContentToolbarView, both_search_boxes_hold_the_same_text_whichever_is_typed) {
    ToolbarFixture fixture;
    // Typed into the glass box on purpose, and later into the plain one, to show that the text is
    // carried over in both directions.
    QTest::keyClicks(&fixture.toolbar->glassSearchBox().field(), "nav");
    EXPECT_EQ(fixture.toolbar->searchBox().text(), "nav");
    fixture.toolbar->setUseGlassControls(false);
    QCoreApplication::processEvents(); // the focus that moved to the plain field puts its caret at the end
    // searchField() gives the field of the control set in use, so after the switch it must be the
    // plain one.
    EXPECT_EQ(&fixture.toolbar->searchField(), &fixture.toolbar->searchBox().field());
    QTest::keyClicks(&fixture.toolbar->searchBox().field(), "bar");
    EXPECT_EQ(fixture.toolbar->glassSearchBox().text(), "navbar");
    // The clock stood still during both rounds of typing, so "nav" was never applied by itself,
    // and one pause applies the joined text once.
    fixture.clock.advance(200ms);
    EXPECT_EQ(fixture.applied, QStringList{"navbar"});
}

// A box makes its field when it is first shown: the box of the control set not in use lays out no text
// until it is typed into through the other or shown, and then holds the text typed so far.
TEST(ContentToolbarView, a_search_box_makes_its_field_when_first_shown_or_given_text) {
    ToolbarFixture fixture; // glass controls
    ToolbarSearchBox &glass = fixture.toolbar->glassSearchBox();
    ToolbarSearchBox &plain = fixture.toolbar->searchBox();
    // Looks the field up as a child because that can give null; field() returns a reference and so
    // cannot report that there is none.
    QLineEdit *shownField = glass.findChild<QLineEdit *>();
    ASSERT_NE(shownField, nullptr);
    EXPECT_TRUE(shownField->isVisible());
    // Asks the window which widget lies at the centre of the box. It must be the field itself, as
    // anything covering it would take the user's clicks.
    EXPECT_EQ(fixture.window.childAt(glass.mapTo(&fixture.window, glass.rect().center())), shownField);
    EXPECT_EQ(plain.findChild<QLineEdit *>(), nullptr);

    fixture.toolbar->clearSearch(); // an empty text makes nothing
    EXPECT_EQ(plain.findChild<QLineEdit *>(), nullptr);
    QTest::keyClicks(shownField, "ui");
    // The typed text has to be kept somewhere in the hidden box, so receiving it makes the field
    // although the box has not been shown.
    ASSERT_NE(plain.findChild<QLineEdit *>(), nullptr);
    EXPECT_EQ(plain.text(), "ui");

    fixture.toolbar->setUseGlassControls(false);
    EXPECT_TRUE(plain.field().isVisible());
    EXPECT_EQ(fixture.window.childAt(plain.mapTo(&fixture.window, plain.rect().center())), &plain.field());
}

// The fields write in the small size of the tokens (13), medium in the plain box and regular in the glass
// one, not in the toolbar's own larger semibold font around them.
TEST(ContentToolbarView, each_search_field_writes_in_its_own_font) {
    ToolbarFixture fixture;
    const QFont plain = fixture.toolbar->searchBox().field().font();
    const QFont glass = fixture.toolbar->glassSearchBox().field().font();
    EXPECT_EQ(plain, fonts::token(QStringLiteral("font-size.s"), 13, QStringLiteral("font-weight.medium")));
    EXPECT_EQ(glass, fonts::token(QStringLiteral("font-size.s"), 13, QStringLiteral("font-weight.default")));
    // A child widget takes over its parent's font unless it sets one, so this catches a field that
    // lost its own.
    EXPECT_NE(plain, fixture.toolbar->font());
}

TEST(ContentToolbarView, search_text_is_taken_literally) {
    ToolbarFixture fixture;
    // These characters have a meaning in regular expressions, and the open bracket would even make
    // the pattern invalid.
    QTest::keyClicks(&fixture.toolbar->searchField(), "log.*[");
    QTest::keyClick(&fixture.toolbar->searchField(), Qt::Key_Return);
    EXPECT_EQ(fixture.applied, QStringList{"log.*["});
}

// ---- Responsive modes ----

struct ModeCase {
    int width;
    // Left edge of the sidebar toggle; a larger inset leaves less room for everything after it.
    double sidebarInset;
    ResponsiveMode mode;
    bool labelsCollapsed;
    bool sliderShown;
    bool filterButtonsShown;
    // Fractional, because it is compared with the computed presentation and not with the whole
    // pixels of the widget.
    double searchWidth;
};

class ToolbarModes : public ::testing::TestWithParam<ModeCase> {};

TEST_P(ToolbarModes, the_toolbar_adapts_to_its_width) {
    const ModeCase &expected = GetParam();
    ToolbarFixture fixture(expected.width);
    // Set after the toolbar has been laid out once, so the expectations for an inset such as 86
    // hold only if the setter lays it out again.
    fixture.toolbar->setSidebarToggleInset(expected.sidebarInset);
    EXPECT_EQ(fixture.toolbar->responsiveMode(), expected.mode);
    EXPECT_EQ(fixture.toolbar->filterLabelsCollapsed(), expected.labelsCollapsed);
    EXPECT_EQ(fixture.toolbar->thumbnailSlider().isVisible(), expected.sliderShown);
    EXPECT_EQ(fixture.toolbar->glassFilterButton(ToolbarFilter::tags).isVisible(), expected.filterButtonsShown);
    EXPECT_TRUE(fixture.toolbar->glassSearchBox().isVisible());
    EXPECT_FALSE(fixture.toolbar->searchBox().isVisible());
    ASSERT_TRUE(fixture.toolbar->lastPresentation().has_value());
    EXPECT_DOUBLE_EQ(fixture.toolbar->lastPresentation()->searchWidth, expected.searchWidth);
    // Nothing overlaps: the search box ends before the inspector toggle, the title before the group.
    EXPECT_LE(fixture.toolbar->glassSearchBox().geometry().right(),
              fixture.toolbar->glassInspectorToggleButton().geometry().left());
    EXPECT_LE(fixture.toolbar->titleRect().right(), fixture.toolbar->glassSearchBox().geometry().left());
}

// The second case shows that the labels can collapse while the mode is still full. In compact mode
// the search width lies between 180 and 240: 180 + 60 * 140 / 170 is about 229.4. Below that the
// slider goes first (480), then the search box shrinks pixel for pixel, from 116 at 340 to 76 at
// 300. At 290 the filter buttons go too, and the room they leave brings the search box back to
// 140.
INSTANTIATE_TEST_SUITE_P(Table, ToolbarModes,
                         ::testing::Values(ModeCase{1200, 16, ResponsiveMode::full, false, true, true, 240},
                                           ModeCase{1000, 86, ResponsiveMode::full, true, true, true, 240},
                                           ModeCase{900, 16, ResponsiveMode::compact, true, true, true,
                                                    180 + 60 * 140 / 170.0},
                                           ModeCase{690, 16, ResponsiveMode::tight, true, true, true, 160},
                                           ModeCase{480, 16, ResponsiveMode::tight, true, false, true, 140},
                                           ModeCase{340, 16, ResponsiveMode::tight, true, false, true, 116},
                                           ModeCase{300, 16, ResponsiveMode::tight, true, false, true, 76},
                                           ModeCase{290, 16, ResponsiveMode::tight, true, false, false, 140}));

// Every animation of the toolbar's own has ended.
bool animationsEnded(const ContentToolbarView &toolbar) {
    // The search goes through all descendants but sees only animations that have the toolbar or
    // one of its children as an ancestor. A toolbar without animations counts as ended, and so
    // does one whose animations are merely paused.
    const QList<QAbstractAnimation *> animations = toolbar.findChildren<QAbstractAnimation *>();
    return std::none_of(animations.begin(), animations.end(), [](const QAbstractAnimation *animation) {
        return animation->state() == QAbstractAnimation::Running;
    });
}

TEST(ContentToolbarView, the_title_fades_near_its_threshold) {
    ToolbarFixture fixture(955);
    fixture.toolbar->setTitle("Favorites");
    // The title's own fade after the title change; a busy machine can run it late, and a resize while it
    // still runs would move its end instead of the value.
    ASSERT_TRUE(test::waitUntil([&] { return animationsEnded(*fixture.toolbar); }));
    EXPECT_NEAR(fixture.toolbar->titleOpacity(), 0.5, 1e-9);
    EXPECT_NEAR(fixture.toolbar->titleLeadingGap(), 6, 1e-9);
    // Nothing is waited for after this resize: with the title's own fade over, the new width sets
    // opacity and gap directly.
    fixture.resize(1200);
    EXPECT_DOUBLE_EQ(fixture.toolbar->titleOpacity(), 1);
    EXPECT_DOUBLE_EQ(fixture.toolbar->titleLeadingGap(), 10);
}

TEST(ContentToolbarView, labels_expand_after_the_hysteresis_and_the_last_request_wins) {
    ToolbarFixture fixture(900);
    EXPECT_TRUE(fixture.toolbar->filterLabelsCollapsed());
    // Collapsed at 900, the labels stay so at 945 and come back only at 950. The margin keeps them
    // from flickering while a window edge is dragged back and forth around one width.
    fixture.resize(945);
    EXPECT_TRUE(fixture.toolbar->filterLabelsCollapsed());
    fixture.resize(950);
    EXPECT_FALSE(fixture.toolbar->filterLabelsCollapsed());
    EXPECT_TRUE(fixture.toolbar->isFilterLabelsTransitioning());
    fixture.resize(940); // collapses again before the expansion has finished
    // filterLabelsCollapsed() gives the state being headed for and changes at once;
    // isFilterLabelsTransitioning() tells whether the buttons are still on their way there.
    EXPECT_TRUE(fixture.toolbar->filterLabelsCollapsed());
    ASSERT_TRUE(test::waitUntil([&] { return !fixture.toolbar->isFilterLabelsTransitioning(); }));
    const GlassButtonWithBadge &tags = fixture.toolbar->glassFilterButton(ToolbarFilter::tags);
    // The end state must be that of the collapse. If the interrupted expansion still ran its
    // closing step, the title would be back and the button wider than the 32 pixels of its icon
    // form.
    EXPECT_FALSE(tags.showsTitle());
    EXPECT_EQ(tags.width(), 32);
}

TEST(ContentToolbarView, two_identical_passes_animate_nothing) {
    ToolbarFixture fixture(1200);
    // Both passes find the width the toolbar was already laid out for, so there is no difference
    // to animate, and the search box is at its final 240 at once.
    fixture.toolbar->updateResponsiveLayout(true);
    fixture.toolbar->updateResponsiveLayout(true);
    EXPECT_FALSE(fixture.toolbar->isFilterLabelsTransitioning());
    EXPECT_DOUBLE_EQ(fixture.toolbar->currentSearchWidth(), 240);
}

TEST(ContentToolbarView, switching_the_control_set_keeps_widths_and_label_state) {
    ToolbarFixture fixture(900);
    fixture.toolbar->setUseGlassControls(false);
    EXPECT_TRUE(fixture.toolbar->searchBox().isVisible());
    EXPECT_FALSE(fixture.toolbar->glassSearchBox().isVisible());
    EXPECT_TRUE(fixture.toolbar->filterButton(ToolbarFilter::colors).isVisible());
    EXPECT_FALSE(fixture.toolbar->glassFilterButton(ToolbarFilter::colors).isVisible());
    EXPECT_TRUE(fixture.toolbar->sidebarToggleButton().isVisible());
    EXPECT_FALSE(fixture.toolbar->glassSidebarToggleButton().isVisible());
    // The label state belongs to the toolbar and not to a control set: the plain buttons appear
    // collapsed, at the same 32 pixels as the glass ones.
    EXPECT_TRUE(fixture.toolbar->filterLabelsCollapsed());
    EXPECT_EQ(fixture.toolbar->filterButton(ToolbarFilter::colors).width(), 32);
    // The glass box is hidden by now but keeps its width, so switching back and forth moves
    // nothing.
    EXPECT_EQ(fixture.toolbar->searchBox().width(), fixture.toolbar->glassSearchBox().width());
}

// ---- Filter buttons and badges ----

struct BadgeCase {
    ToolbarFilter filter;
    // May be zero or negative; neither shows a badge.
    int count;
    QString shown; // empty: hidden
};

class ToolbarBadges : public ::testing::TestWithParam<BadgeCase> {};

TEST_P(ToolbarBadges, both_forms_of_the_button_show_the_count) {
    const BadgeCase &expected = GetParam();
    ToolbarFixture fixture(1200);
    for (const bool glass : {true, false}) {
        fixture.toolbar->setUseGlassControls(glass);
        fixture.toolbar->setBadgeCount(expected.filter, expected.count);
        const GlassButtonWithBadge &glassButton = fixture.toolbar->glassFilterButton(expected.filter);
        // The two forms differ for a negative count: the plain button gives back the -1 it was
        // handed, the glass one reports 0.
        EXPECT_EQ(fixture.toolbar->filterButton(expected.filter).badgeCount(), expected.count);
        EXPECT_EQ(glassButton.badgeCount(), std::max(expected.count, 0));
        // The badge of a glass button is looked at only while that set is in use, since with the
        // plain controls it would be hidden.
        if (glass) {
            // The glass set comes first, on a fresh toolbar, so no earlier count can have left a
            // badge behind: for counts below 1 there must be none at all.
            ASSERT_EQ(glassButton.badge() != nullptr, expected.count >= 1);
            if (glassButton.badge()) {
                EXPECT_EQ(glassButton.badge()->text(), expected.shown);
                EXPECT_TRUE(glassButton.badge()->isVisible());
                // It overhangs the button's top trailing corner.
                EXPECT_EQ(glassButton.badge()->geometry().right(), glassButton.geometry().right() + 4);
                // A geometry is relative to the parent, so these comparisons rely on badge and
                // button having the same one. The badge sticks out by 4 pixels to the right and at
                // the top, which a child of the button could not do without being clipped.
                EXPECT_EQ(glassButton.badge()->geometry().top(), glassButton.geometry().top() - 4);
            }
        }
    }
    // The other buttons keep no badge.
    for (const ToolbarFilter other : {ToolbarFilter::tags, ToolbarFilter::colors, ToolbarFilter::filters}) {
        if (other != expected.filter) {
            EXPECT_EQ(fixture.toolbar->glassFilterButton(other).badgeCount(), 0);
        }
    }
}

// The 120 makes sure that a large count is written out in full and not shortened; the last two
// cases cover the counts without a badge.
INSTANTIATE_TEST_SUITE_P(Table, ToolbarBadges,
                         ::testing::Values(BadgeCase{ToolbarFilter::tags, 2, "2"},
                                           BadgeCase{ToolbarFilter::colors, 1, "1"},
                                           BadgeCase{ToolbarFilter::filters, 3, "3"},
                                           BadgeCase{ToolbarFilter::filters, 120, "120"},
                                           BadgeCase{ToolbarFilter::tags, 0, ""},
                                           BadgeCase{ToolbarFilter::colors, -1, ""}));

TEST(ContentToolbarView, a_zero_count_hides_a_badge_that_was_shown) {
    ToolbarFixture fixture(1200);
    fixture.toolbar->setBadgeCount(ToolbarFilter::tags, 4);
    fixture.toolbar->setBadgeCount(ToolbarFilter::tags, 0);
    const GlassButtonWithBadge &tags = fixture.toolbar->glassFilterButton(ToolbarFilter::tags);
    // Once made, a badge is kept and only hidden, unlike on a button that never had a count, where
    // the pointer is null.
    ASSERT_NE(tags.badge(), nullptr);
    EXPECT_FALSE(tags.badge()->isVisible());
}

TEST(ContentToolbarView, filter_buttons_report_their_filter_and_anchor_and_show_their_active_state) {
    ToolbarFixture fixture(1200);
    QList<std::pair<ToolbarFilter, QWidget *>> clicks;
    fixture.toolbar->onFilterButtonClicked = [&clicks](ToolbarFilter filter, QWidget *anchor) {
        clicks.append({filter, anchor});
    };
    // The click goes to the inner button, but the anchor handed over is the outer widget that also
    // carries the badge. In the plain set the button is its own anchor.
    GlassButtonWithBadge &colors = fixture.toolbar->glassFilterButton(ToolbarFilter::colors);
    QTest::mouseClick(&colors.button(), Qt::LeftButton);
    ASSERT_EQ(clicks.size(), 1);
    EXPECT_EQ(clicks[0].first, ToolbarFilter::colors);
    EXPECT_EQ(clicks[0].second, &colors);

    // The active look is put on both forms at once, although only the glass one is visible, so it
    // is already right when the control set changes.
    fixture.toolbar->setFilterActive(ToolbarFilter::colors, true);
    EXPECT_TRUE(colors.button().looksHovered());
    EXPECT_TRUE(fixture.toolbar->filterButton(ToolbarFilter::colors).looksHovered());
    EXPECT_TRUE(colors.button().iconResourceName().endsWith("_color_hover"));
    fixture.toolbar->setFilterActive(ToolbarFilter::colors, false);
    EXPECT_FALSE(colors.button().looksHovered());
    EXPECT_FALSE(fixture.toolbar->isFilterActive(ToolbarFilter::colors));

    fixture.toolbar->setUseGlassControls(false);
    QTest::mouseClick(&fixture.toolbar->filterButton(ToolbarFilter::tags), Qt::LeftButton);
    ASSERT_EQ(clicks.size(), 2);
    EXPECT_EQ(clicks[1].second, &fixture.toolbar->filterButton(ToolbarFilter::tags));
}

TEST(ContentToolbarView, the_background_is_no_control_but_the_buttons_are) {
    ToolbarFixture fixture(1200);
    fixture.toolbar->setTitle("All");
    // The point is in the toolbar's own coordinates. The title is drawn on the background and
    // takes no clicks, so it counts as background.
    EXPECT_FALSE(fixture.toolbar->isPointOnControl(fixture.toolbar->titleRect().center().toPoint()));
    EXPECT_TRUE(fixture.toolbar->isPointOnControl(
        fixture.toolbar->glassFilterButton(ToolbarFilter::filters).geometry().center()));
    EXPECT_TRUE(fixture.toolbar->isPointOnControl(fixture.toolbar->glassSearchBox().geometry().center()));
}

TEST(ContentToolbarView, the_toggles_report_their_clicks) {
    ToolbarFixture fixture(1200);
    int sidebar = 0;
    int inspector = 0;
    fixture.toolbar->onToggleSidebar = [&sidebar] { ++sidebar; };
    fixture.toolbar->onToggleInspector = [&inspector] { ++inspector; };
    QTest::mouseClick(&fixture.toolbar->glassSidebarToggleButton(), Qt::LeftButton);
    QTest::mouseClick(&fixture.toolbar->glassInspectorToggleButton(), Qt::LeftButton);
    EXPECT_EQ(sidebar, 1);
    EXPECT_EQ(inspector, 1);
    // The inset also moves the toggle itself, whose left edge then lies exactly at that distance.
    fixture.toolbar->setSidebarToggleInset(86);
    EXPECT_EQ(fixture.toolbar->glassSidebarToggleButton().geometry().left(), 86);
}

// ---- Slider and preview ----

TEST(ContentToolbarView, the_slider_reports_whether_it_is_dragged) {
    ToolbarFixture fixture(1200);
    QList<std::pair<double, bool>> changes;
    fixture.toolbar->onThumbnailSizeChanged = [&changes](double size, bool dragging) { changes.append({size, dragging}); };
    TokenSlider &slider = fixture.toolbar->thumbnailSlider();
    fixture.toolbar->setThumbnailSliderValue(120);
    EXPECT_TRUE(changes.isEmpty()); // a value set in code reports nothing
    // Two pixels from the right end, so the value jumps to the maximum of 300. A plain click is
    // reported once and not as dragging.
    QTest::mouseClick(&slider, Qt::LeftButton, {}, QPoint(slider.width() - 2, slider.height() / 2));
    ASSERT_EQ(changes.size(), 1);
    EXPECT_DOUBLE_EQ(changes[0].first, 300);
    EXPECT_FALSE(changes[0].second);

    // Read after the click, because the knob has moved to the right end. A press elsewhere would
    // make the value jump before the drag begins.
    const QPoint knob = slider.knobCentre().toPoint();
    QTest::mousePress(&slider, Qt::LeftButton, {}, knob);
    // Built by hand so that the move reports the left button as held, without which it would be no
    // drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(knob.x() - 40, knob.y()), slider.mapToGlobal(QPointF(knob.x() - 40, knob.y())),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&slider, &move);
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(knob.x() - 40, knob.y()));
    // The drag adds exactly one report, for the move: pressing on the knob and releasing it where
    // the move ended change no value and stay silent.
    ASSERT_EQ(changes.size(), 2);
    EXPECT_LT(changes[1].first, 300);
    EXPECT_TRUE(changes[1].second);
}

TEST(ContentToolbarView, preview_mode_swaps_the_controls_and_restores_them) {
    ToolbarFixture fixture(1200);
    fixture.toolbar->setTitle("All");
    EXPECT_FALSE(fixture.toolbar->previewZoomSlider().isVisible()); // hidden until a preview begins
    EXPECT_FALSE(fixture.toolbar->glassPreviewCloseButton().isVisible());

    // A zoom left over from before; the preview has to start at 1 all the same.
    fixture.toolbar->previewZoomSlider().setValue(6);
    fixture.toolbar->setPreviewMode(true, 3, 10);
    EXPECT_EQ(fixture.toolbar->previewCounterText(), "3 / 10");
    EXPECT_TRUE(fixture.toolbar->glassPreviewCloseButton().isVisible());
    EXPECT_FALSE(fixture.toolbar->previewCloseButton().isVisible());
    EXPECT_TRUE(fixture.toolbar->previewZoomSlider().isVisible());
    EXPECT_DOUBLE_EQ(fixture.toolbar->previewZoomSlider().value(), 1);
    EXPECT_FALSE(fixture.toolbar->thumbnailSlider().isVisible());
    EXPECT_FALSE(fixture.toolbar->glassSearchBox().isVisible());
    EXPECT_FALSE(fixture.toolbar->glassFilterButton(ToolbarFilter::tags).isVisible());
    // The counter takes the place of the title, whose empty rectangle keeps anything from being
    // drawn or hit there.
    EXPECT_TRUE(fixture.toolbar->titleRect().isEmpty());
    int backs = 0;
    fixture.toolbar->onPreviewBack = [&backs] { ++backs; };
    QTest::mouseClick(&fixture.toolbar->glassPreviewCloseButton(), Qt::LeftButton);
    EXPECT_EQ(backs, 1);
    fixture.resize(700); // no responsive pass in preview mode
    // A responsive pass at 700 would bring the normal controls back over the preview.
    EXPECT_TRUE(fixture.toolbar->previewZoomSlider().isVisible());

    // Widened again first, so that leaving the preview lays the toolbar out for 1200, where slider
    // and filter buttons all have room.
    fixture.resize(1200);
    fixture.toolbar->setPreviewMode(false);
    EXPECT_FALSE(fixture.toolbar->previewZoomSlider().isVisible());
    EXPECT_FALSE(fixture.toolbar->glassPreviewCloseButton().isVisible());
    EXPECT_TRUE(fixture.toolbar->glassSearchBox().isVisible());
    EXPECT_TRUE(fixture.toolbar->glassFilterButton(ToolbarFilter::tags).isVisible());
    EXPECT_TRUE(fixture.toolbar->thumbnailSlider().isVisible());
}

// ---- The look ----

// At every width, glass or plain, light or dark, the toolbar lies on the page's colour and its texts are
// whole; the pictures are saved for a person to look at.
TEST(ContentToolbarView, the_look_holds_at_every_width_in_light_and_dark) {
    for (const bool glass : {true, false}) {
        for (const int width : {1200, 945, 720, 420}) {
            ToolbarFixture fixture(width);
            fixture.toolbar->setUseGlassControls(glass);
            // The title looks like markup and must be kept as plain text, tags included.
            fixture.toolbar->setTitle("<b>Inspiration</b>");
            EXPECT_EQ(fixture.toolbar->title(), "<b>Inspiration</b>");
            fixture.toolbar->setBadgeCount(ToolbarFilter::tags, 2);
            fixture.toolbar->setFilterActive(ToolbarFilter::colors, true);
            // Both boxes are filled, so that the picture shows text in whichever set is visible.
            fixture.toolbar->searchBox().setText("checkout");
            fixture.toolbar->glassSearchBox().setText("checkout");
            ASSERT_TRUE(test::waitUntil([&] { return animationsEnded(*fixture.toolbar); })) << "the fades settle";
            for (const bool dark : {false, true}) {
                // The expected page colour is resolved after this switch, as it differs between
                // the modes.
                Appearance::shared().setMode(dark ? AppearanceMode::dark : AppearanceMode::light);
                const QString name = QStringLiteral("toolbar-%1-%2-%3")
                                         .arg(glass ? "glass" : "plain")
                                         .arg(width)
                                         .arg(dark ? "dark" : "light");
                // Only the 48 rows of the toolbar are taken; the window below them is 80 high and
                // not part of the look.
                const QImage picture = fixture.window.grab(QRect(0, 0, width, 48)).toImage();
                EXPECT_TRUE(test::showsColors(picture, {{QStringLiteral("the toolbar's corner"), QPoint(1, 1),
                                                         colors::pageBackground().resolve()}}))
                    << name.toStdString();
                EXPECT_TRUE(test::labelsFit(*fixture.toolbar)) << name.toStdString();
                test::saveScreenshot(picture, name);
            }
        }
    }
    // The mode is shared by the whole process, so the dark one of the last round must not reach
    // the tests that follow.
    Appearance::shared().setMode(AppearanceMode::light);
}

// ---- With the content view over a real library ----

class ToolbarOverLibrary : public test::GridTest {};

TEST_F(ToolbarOverLibrary, typing_in_the_toolbar_narrows_the_grid_after_the_pause) {
    const Asset login = addAsset("Login screen", QSize(200, 120));
    addAsset("Catalog", QSize(200, 120));
    // Declared before the controller, which uses it, and therefore destroyed after it.
    UserDefaults defaults(root.filePath("defaults.ini"));
    ContentViewController controller(*manager, clock, defaults, services());
    controller.resize(1100, 480);
    controller.show();
    // Lets a ranking arrive ("log" reads as a semantic query), the quiet period pass and the filtering
    // pass finish: a ranking that lands after the clock moved asks for a reload that would never run.
    const auto reload = [&] {
        // Inside a lambda, a failed assertion returns from the lambda alone, and the test runs on.
        ASSERT_TRUE(waitUntil([&] { return !controller.isSemanticSearchRunning(); }));
        clock.advance(ContentReloadPipeline::quietPeriod);
        ASSERT_TRUE(waitUntil([&] { return !controller.reloadPipeline().isBusy(); }));
    };
    reload();
    ASSERT_EQ(controller.filteredAssetIDs().size(), 2);

    QTest::keyClicks(&controller.toolbarView().searchField(), "log");
    reload(); // the reload's quiet period is shorter than the typing pause: nothing applied yet
    EXPECT_EQ(controller.filteredAssetIDs().size(), 2);
    // The whole typing pause is added to the quiet period that already passed, so the search is
    // certainly due. Applying it only asks for a reload, which needs a quiet period of its own;
    // hence the second reload() below.
    clock.advance(ContentToolbarView::searchDebounceInterval);
    reload();
    // "Catalog" ends in the letters "log" and still has to drop out, so a match anywhere inside a
    // word is not enough.
    EXPECT_EQ(controller.filteredAssetIDs(), QList<Uuid>{login.id});

    // Esc applies the empty search without the typing pause, so one reload() is enough to bring
    // both assets back.
    QTest::keyClick(&controller.toolbarView().searchField(), Qt::Key_Escape);
    reload();
    EXPECT_EQ(controller.filteredAssetIDs().size(), 2);
}

} // namespace
} // namespace tarvel
