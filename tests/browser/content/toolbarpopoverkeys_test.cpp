// The toolbar's Tags, Colors and Filters popovers from the keyboard alone, in the assembled window: Tab
// to the button, Space opens it, Tab and the arrows go round its own controls and never to the window
// behind, Space and Return work the focused row, Esc closes it and the keyboard is back on the button.

#include "browserwindowfixture.h"
#include "popoverrowlooks.h"

#include "browser/content/contenttoolbarview.h"
#include "browser/content/contentviewcontroller.h"
#include "browser/content/glassbuttonwithbadge.h"
#include "browser/content/hoverableglassbutton.h"
#include "browser/content/toolbarsearchbox.h"
#include "browser/popovers/colorfilterpopover.h"
#include "browser/popovers/filterspopover.h"
#include "browser/popovers/popoverrow.h"
#include "browser/popovers/popoversearchlist.h"
#include "browser/popovers/popoverslider.h"
#include "browser/popovers/tagfilterpopover.h"
#include "design/appbutton.h"
#include "design/appearance.h"
#include "model/librarycolor.h"
#include "model/searchfilter.h"
#include "shell/mainwindow.h"
#include "support/keyboardwalk.h"
#include "support/pictureprobe.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

namespace tarvel::test {
namespace {

class ToolbarPopoverKeys : public BrowserWindowTest {
protected:
    void SetUp() override {
        BrowserWindowTest::SetUp();
        for (int i = 0; i < 6; ++i)
            addAsset(QStringLiteral("Shot %1").arg(i), QSize(240, 160));
        checkout = manager->createTag(QStringLiteral("Checkout"), TagColor::orange);
        manager->createTag(QStringLiteral("Onboarding"), TagColor::blue);
    }

    // The button the user sees for `filter`: the glass one or the plain one, as the setting says.
    QWidget &button(ToolbarFilter filter) const {
        ContentToolbarView &toolbar = content().toolbarView();
        return toolbar.useGlassControls() ? static_cast<QWidget &>(toolbar.glassFilterButton(filter).button())
                                          : static_cast<QWidget &>(toolbar.filterButton(filter));
    }
    PopoverFrame &frame(ToolbarFilter filter) const {
        switch (filter) {
        case ToolbarFilter::tags:
            return split->tagFilterPopover().frame();
        case ToolbarFilter::colors:
            return split->colorFilterPopover().frame();
        case ToolbarFilter::filters:
            return split->filtersPopover().frame();
        }
        return split->filtersPopover().frame();
    }
    bool insidePopover(ToolbarFilter filter, const QWidget *widget) const {
        return widget && frame(filter).panel().isAncestorOf(widget);
    }
    const SearchFilter &filter() const { return split->searchFilter(); }

    // Tab, as often as it takes, to the button; then Space on it, which opens its popover.
    void openByKeyboard(ToolbarFilter filter) {
        QWidget &stop = button(filter);
        for (int step = 0; step < 60 && QApplication::focusWidget() != &stop; ++step)
            press(QKeySequence(Qt::Key_Tab));
        ASSERT_EQ(QApplication::focusWidget(), &stop) << "Tab never reaches the button";
        press(QKeySequence(Qt::Key_Space));
        ASSERT_TRUE(frame(filter).isShown());
    }

    // The control with the focus and those `key` visits from it, pressed again and again, until the focus
    // comes back to the first.
    QList<QWidget *> round(Qt::Key key) {
        QList<QWidget *> visited{QApplication::focusWidget()};
        for (int step = 0; step < 60; ++step) {
            press(QKeySequence(key));
            QWidget *focused = QApplication::focusWidget();
            if (focused == visited.first())
                return visited;
            visited.append(focused);
        }
        ADD_FAILURE() << "the focus never came round";
        return visited;
    }

    Tag checkout; // the first of the two tags, by name
};

// The controls of each popover the keyboard visits, top to bottom, with no filter set.
QList<QWidget *> expectedStops(ToolbarFilter filter, ContentSplitViewController &split) {
    QList<QWidget *> stops;
    switch (filter) {
    case ToolbarFilter::tags: {
        TagFilterPopover &tags = split.tagFilterPopover();
        // The tags are a list under the search field, which keeps the keyboard; "Clear Filter" has nothing
        // to clear.
        stops << &tags.list().searchField() << &tags.manageTagsRow();
        break;
    }
    case ToolbarFilter::colors: {
        ColorFilterPopover &colors = split.colorFilterPopover();
        stops << &colors.hueSlider();
        for (int index = 0; index < int(filterColors().size()); ++index)
            stops << &colors.colorRow(index);
        stops << &colors.grayscaleRow() << &colors.toleranceSlider();
        break;
    }
    case ToolbarFilter::filters: {
        FiltersPopover &filters = split.filtersPopover();
        for (const QList<PopoverRow *> *group :
             {&filters.typeRows(), &filters.dateRows(), &filters.aiStatusRows()})
            for (PopoverRow *row : *group)
                stops << row;
        stops << &filters.clearFilterRow();
        break;
    }
    }
    return stops;
}

class PopoverKeyboardRound : public ToolbarPopoverKeys, public testing::WithParamInterface<ToolbarFilter> {};

TEST_P(PopoverKeyboardRound, tab_and_the_arrows_stay_in_the_popover_and_escape_gives_the_keyboard_back) {
    const ToolbarFilter which = GetParam();
    ASSERT_NO_FATAL_FAILURE(showWindow());
    ASSERT_NO_FATAL_FAILURE(openByKeyboard(which));
    const QList<QWidget *> expected = expectedStops(which, *split);
    // Backwards from the first: the first, then the others from the last.
    QList<QWidget *> backwards{expected.first()};
    for (qsizetype at = expected.size() - 1; at > 0; --at)
        backwards.append(expected[at]);

    if (which == ToolbarFilter::tags) {
        EXPECT_EQ(QApplication::focusWidget(), expected.first()) << "the search field takes the keyboard";
    } else {
        EXPECT_EQ(QApplication::focusWidget(), &button(which))
            << "Space opens it and leaves the keyboard there";
        press(QKeySequence(Qt::Key_Down));
        EXPECT_EQ(QApplication::focusWidget(), expected.first()) << "Down enters it";
        EXPECT_EQ(round(Qt::Key_Down), expected);
        EXPECT_EQ(round(Qt::Key_Up), backwards);
    }
    ASSERT_EQ(QApplication::focusWidget(), expected.first());
    EXPECT_EQ(round(Qt::Key_Tab), expected) << "Tab goes round the popover's own controls";
    EXPECT_EQ(round(Qt::Key_Backtab), backwards);
    EXPECT_TRUE(frame(which).isShown());
    EXPECT_FALSE(filter().isActive()) << "passing by the controls changes no filter";

    press(QKeySequence(Qt::Key_Escape));
    EXPECT_FALSE(frame(which).isShown());
    EXPECT_EQ(QApplication::focusWidget(), &button(which)) << "Esc gives the keyboard back to the button";
    // And from there Tab goes on along the toolbar.
    press(QKeySequence(Qt::Key_Tab));
    EXPECT_FALSE(insidePopover(which, QApplication::focusWidget()));
    EXPECT_NE(QApplication::focusWidget(), &button(which));
}

INSTANTIATE_TEST_SUITE_P(Popovers, PopoverKeyboardRound,
                         testing::Values(ToolbarFilter::tags, ToolbarFilter::colors, ToolbarFilter::filters),
                         [](const testing::TestParamInfo<ToolbarFilter> &info) {
                             switch (info.param) {
                             case ToolbarFilter::tags:
                                 return std::string("tags");
                             case ToolbarFilter::colors:
                                 return std::string("colors");
                             case ToolbarFilter::filters:
                                 return std::string("filters");
                             }
                             return std::string();
                         });

// The filter set before the popover opens, the keys pressed once it opened by keyboard, and the search
// filter they leave while it stays open.
struct RowKeysCase {
    const char *label;
    ToolbarFilter popover;
    std::function<void(SearchFilter &, const Tag &firstTag)> before;
    QList<Qt::Key> keys;
    std::function<bool(const SearchFilter &, const Tag &firstTag)> holds;
};

void PrintTo(const RowKeysCase &row, std::ostream *out) {
    *out << row.label;
}

class PopoverRowKeys : public ToolbarPopoverKeys, public testing::WithParamInterface<RowKeysCase> {};

TEST_P(PopoverRowKeys, space_and_return_work_the_row_the_keyboard_is_on) {
    const RowKeysCase &row = GetParam();
    ASSERT_NO_FATAL_FAILURE(showWindow());
    SearchFilter before;
    if (row.before)
        row.before(before, checkout);
    split->setSearchFilter(before);
    ASSERT_NO_FATAL_FAILURE(openByKeyboard(row.popover));
    for (const Qt::Key key : row.keys)
        press(QKeySequence(key));
    EXPECT_TRUE(frame(row.popover).isShown());
    EXPECT_TRUE(row.holds(filter(), checkout));
}

const QString blueHex = QLatin1Char('#') + hexValue(LibraryColor::blue);

void chooseBlue(SearchFilter &filter, const Tag &) {
    filter.searchColor = blueHex;
}
bool noFilter(const SearchFilter &filter, const Tag &) {
    return !filter.isActive();
}

// Down enters the colours at the hue slider; Blue is the seventh colour.
const QList<Qt::Key> downToBlue{Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down,
                                Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down};

INSTANTIATE_TEST_SUITE_P(
    Rows, PopoverRowKeys,
    testing::Values(RowKeysCase{"colors_space_picks_blue",
                                ToolbarFilter::colors,
                                {},
                                downToBlue + QList<Qt::Key>{Qt::Key_Space},
                                [](const SearchFilter &filter, const Tag &) {
                                    return filter.searchColor == blueHex;
                                }},
                    RowKeysCase{"colors_return_on_the_chosen_colour_takes_it_back", ToolbarFilter::colors,
                                chooseBlue, downToBlue + QList<Qt::Key>{Qt::Key_Return}, noFilter},
                    // Up from the hue slider goes round to "Clear Filter", there while a colour is chosen.
                    RowKeysCase{"colors_clear_filter_from_the_keyboard",
                                ToolbarFilter::colors,
                                chooseBlue,
                                {Qt::Key_Down, Qt::Key_Up, Qt::Key_Return},
                                noFilter},
                    RowKeysCase{"colors_right_on_the_hue_slider_chooses_a_hue",
                                ToolbarFilter::colors,
                                {},
                                {Qt::Key_Down, Qt::Key_Right},
                                [](const SearchFilter &filter, const Tag &) {
                                    return filter.searchColor == hexFromHSB(181, 0.8, 0.9);
                                }},
                    RowKeysCase{"filters_return_picks_video",
                                ToolbarFilter::filters,
                                {},
                                {Qt::Key_Down, Qt::Key_Down, Qt::Key_Return},
                                [](const SearchFilter &filter, const Tag &) {
                                    return filter.selectedFileTypes == QSet<QString>{QStringLiteral("video")};
                                }},
                    RowKeysCase{"filters_space_picks_a_date_range_with_tab",
                                ToolbarFilter::filters,
                                {},
                                {Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Tab,
                                 Qt::Key_Tab, Qt::Key_Space},
                                [](const SearchFilter &filter, const Tag &) {
                                    return filter.dateRange == DateRangeFilter::last7Days;
                                }},
                    RowKeysCase{"tags_down_and_return_tick_the_first_tag",
                                ToolbarFilter::tags,
                                {},
                                {Qt::Key_Down, Qt::Key_Return},
                                [](const SearchFilter &filter, const Tag &firstTag) {
                                    return filter.selectedTags == QSet<Uuid>{firstTag.id};
                                }},
                    // Tab from the field: "Manage Tags", then "Clear Filter", there while a tag is ticked.
                    RowKeysCase{"tags_clear_filter_from_the_keyboard",
                                ToolbarFilter::tags,
                                [](SearchFilter &filter, const Tag &firstTag) {
                                    filter.selectedTags = {firstTag.id};
                                },
                                {Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Space},
                                noFilter}),
    [](const testing::TestParamInfo<RowKeysCase> &info) { return std::string(info.param.label); });

// "Clear Filter" used by key leaves nothing to clear and turns itself disabled under the focus: the keyboard
// goes on to the popover's next control, round to its first, ringed there alone, and the next Space stays in
// the popover instead of working the toolbar behind it (it hid the sidebar).
struct ClearByKeyCase {
    const char *label;
    ToolbarFilter popover;
    std::function<void(SearchFilter &, const Tag &firstTag)> before;
    QList<Qt::Key> toClearFilter; // from the button, once the popover opened
    Qt::Key use;
};

void PrintTo(const ClearByKeyCase &row, std::ostream *out) {
    *out << row.label;
}

class PopoverClearByKey : public ToolbarPopoverKeys, public testing::WithParamInterface<ClearByKeyCase> {
protected:
    PopoverRow &clearFilterRow(ToolbarFilter filter) const {
        return filter == ToolbarFilter::tags ? split->tagFilterPopover().clearFilterRow()
                                             : split->colorFilterPopover().clearFilterRow();
    }
};

TEST_P(PopoverClearByKey, the_keyboard_stays_in_the_popover_ringed_once_clear_filter_has_nothing_left) {
    const ClearByKeyCase &row = GetParam();
    ASSERT_NO_FATAL_FAILURE(showWindow());
    SearchFilter before;
    row.before(before, checkout);
    split->setSearchFilter(before);
    ASSERT_NO_FATAL_FAILURE(openByKeyboard(row.popover));
    for (const Qt::Key key : row.toClearFilter)
        press(QKeySequence(key));
    ASSERT_EQ(QApplication::focusWidget(), &clearFilterRow(row.popover));

    press(QKeySequence(row.use));
    EXPECT_FALSE(filter().isActive());
    ASSERT_TRUE(frame(row.popover).isShown());
    QWidget *focused = QApplication::focusWidget();
    EXPECT_TRUE(insidePopover(row.popover, focused)) << "the keyboard went to " << describe({focused});
    EXPECT_EQ(focused, expectedStops(row.popover, *split).first()) << "the next control, round at the end";
    EXPECT_EQ(ringedControls(window.get()), QList<QWidget *>{focused}) << "one ring, where the keyboard is";
    saveScreenshot(window->grab().toImage(), QStringLiteral("popover-cleared-by-key-%1").arg(row.label));

    const bool sidebarCollapsed = window->splitView().isSidebarCollapsed();
    press(QKeySequence(Qt::Key_Space));
    EXPECT_TRUE(frame(row.popover).isShown());
    EXPECT_EQ(window->splitView().isSidebarCollapsed(), sidebarCollapsed)
        << "Space reached the window behind";
    EXPECT_TRUE(insidePopover(row.popover, QApplication::focusWidget()));
}

INSTANTIATE_TEST_SUITE_P(
    Popovers, PopoverClearByKey,
    testing::Values(
        ClearByKeyCase{
            "colors_return", ToolbarFilter::colors, chooseBlue, {Qt::Key_Down, Qt::Key_Up}, Qt::Key_Return},
        ClearByKeyCase{
            "colors_space", ToolbarFilter::colors, chooseBlue, {Qt::Key_Down, Qt::Key_Up}, Qt::Key_Space},
        ClearByKeyCase{"tags_space",
                       ToolbarFilter::tags,
                       [](SearchFilter &filter, const Tag &firstTag) { filter.selectedTags = {firstTag.id}; },
                       {Qt::Key_Tab, Qt::Key_Tab},
                       Qt::Key_Space}),
    [](const testing::TestParamInfo<ClearByKeyCase> &info) { return std::string(info.param.label); });

// Where the keyboard is in each popover (the ring of its row, or of the hue slider), at the
// window's smallest size and a large one, light and dark. The pictures are saved for a person to look at.
class PopoverKeyboardLook : public ToolbarPopoverKeys {
protected:
    void TearDown() override {
        Appearance::shared().setMode(AppearanceMode::light);
        Appearance::shared().setStylesApplication(false);
        ToolbarPopoverKeys::TearDown();
    }
};

TEST_F(PopoverKeyboardLook, draws_where_the_keyboard_is_in_light_and_dark_at_both_sizes) {
    Appearance::shared().setStylesApplication(true);
    ASSERT_NO_FATAL_FAILURE(showWindow());
    struct Shown {
        const char *name;
        ToolbarFilter popover;
        int downs;
        std::function<PopoverRow *()> row; // the row the keyboard is on; none for the hue slider
    };
    const QList<Shown> shown{
        {"tags-list", ToolbarFilter::tags, 1,
         [this] { return split->tagFilterPopover().list().rows().value(0); }},
        {"colors-hue", ToolbarFilter::colors, 1, [] { return static_cast<PopoverRow *>(nullptr); }},
        {"colors-row", ToolbarFilter::colors, 3, [this] { return &split->colorFilterPopover().colorRow(1); }},
        {"filters-row", ToolbarFilter::filters, 2, [this] { return split->filtersPopover().typeRows().value(1); }},
    };
    for (const bool dark : {false, true}) {
        Appearance::shared().setMode(dark ? AppearanceMode::dark : AppearanceMode::light);
        for (const QSize size : {QSize(800, 600), QSize(1600, 1000)}) {
            window->resize(size);
            // At the smallest size both panes are hidden here; with both open the toolbar has its own test.
            const bool smallest = size.width() < 1000;
            window->splitView().setSidebarCollapsed(smallest, false);
            split->setInspectorCollapsed(smallest, false);
            clock.advance(std::chrono::seconds(2)); // the toolbar's own fades
            QCoreApplication::processEvents();
            for (const Shown &each : shown) {
                const QString look = QStringLiteral("popover-keys-%1-%2-%3x%4")
                                         .arg(QString::fromLatin1(each.name),
                                              dark ? QStringLiteral("dark") : QStringLiteral("light"))
                                         .arg(size.width())
                                         .arg(size.height());
                SCOPED_TRACE(look.toStdString());
                ASSERT_NO_FATAL_FAILURE(openByKeyboard(each.popover));
                for (int down = 0; down < each.downs; ++down)
                    press(QKeySequence(Qt::Key_Down));
                if (PopoverRow *row = each.row()) {
                    // The keyboard's row draws the ring: a focused row, and a list's highlight with the focus
                    // in its field.
                    EXPECT_TRUE(row->showsFocusRing());
                } else {
                    EXPECT_TRUE(showsFocusRing(&split->colorFilterPopover().hueSlider()));
                }
                EXPECT_TRUE(window->rect().contains(frame(each.popover).panel().bodyGeometry()));
                saveScreenshot(window->grab().toImage(), look);
                press(QKeySequence(Qt::Key_Escape));
                ASSERT_FALSE(frame(each.popover).isShown());
            }
        }
    }
}

// The row the keyboard is on and the row under the pointer look apart in every popover list that takes
// both: in the Filters popover the keyboard's focus is on a row, in the Tags popover it stays in the search
// field and Down moves a highlight over the tags. The keyboard's row draws the focus ring and no fill, the
// pointer's is filled and has no ring.
struct TwoRowsCase {
    const char *name;
    ToolbarFilter popover;
    int downs;
    std::function<PopoverRow *(ContentSplitViewController &)> keyboardRow;
    std::function<PopoverRow *(ContentSplitViewController &)> pointerRow;
};

void PrintTo(const TwoRowsCase &row, std::ostream *out) {
    *out << row.name;
}

class PopoverTwoRows : public PopoverKeyboardLook, public testing::WithParamInterface<TwoRowsCase> {};

TEST_P(PopoverTwoRows, the_keyboards_row_and_the_pointers_row_look_apart) {
    const TwoRowsCase &each = GetParam();
    Appearance::shared().setStylesApplication(true);
    ASSERT_NO_FATAL_FAILURE(showWindow());
    for (const bool dark : {false, true}) {
        Appearance::shared().setMode(dark ? AppearanceMode::dark : AppearanceMode::light);
        SCOPED_TRACE(dark ? "dark" : "light");
        ASSERT_NO_FATAL_FAILURE(openByKeyboard(each.popover));
        for (int down = 0; down < each.downs; ++down)
            press(QKeySequence(Qt::Key_Down));
        PopoverRow *keyboardRow = each.keyboardRow(*split);
        PopoverRow *pointerRow = each.pointerRow(*split);
        ASSERT_TRUE(keyboardRow && pointerRow);
        ASSERT_TRUE(movePointerOnto(*window, grid(), *pointerRow)) << "the pointer never reached the row";

        EXPECT_TRUE(keyboardAndPointerRowsLookApart(*window, *keyboardRow, *pointerRow));
        saveScreenshot(
            window->grab().toImage().copy(frame(each.popover).panel().geometry().adjusted(-8, -8, 8, 8)),
            QStringLiteral("%1-keyboard-and-pointer-%2")
                .arg(QString::fromLatin1(each.name), dark ? "dark" : "light"));
        press(QKeySequence(Qt::Key_Escape));
        ASSERT_FALSE(frame(each.popover).isShown());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Popovers, PopoverTwoRows,
    testing::Values(TwoRowsCase{"filters", ToolbarFilter::filters, 2,
                                [](ContentSplitViewController &split) {
                                    return split.filtersPopover().typeRows().value(1);
                                },
                                [](ContentSplitViewController &split) {
                                    return split.filtersPopover().typeRows().value(3);
                                }},
                    TwoRowsCase{"tags", ToolbarFilter::tags, 1,
                                [](ContentSplitViewController &split) {
                                    return split.tagFilterPopover().list().rows().value(0);
                                },
                                [](ContentSplitViewController &split) {
                                    return split.tagFilterPopover().list().rows().value(1);
                                }}),
    [](const testing::TestParamInfo<TwoRowsCase> &info) { return std::string(info.param.name); });

// A hue chosen with the pointer and cleared again leaves no keyboard on the slider: the next arrow moves
// within the popover and chooses no colour.
TEST_F(ToolbarPopoverKeys, after_a_click_on_the_hue_slider_and_clear_filter_an_arrow_chooses_no_hue) {
    ASSERT_NO_FATAL_FAILURE(showWindow());
    click(button(ToolbarFilter::colors));
    ColorFilterPopover &colors = split->colorFilterPopover();
    ASSERT_TRUE(colors.isShown());
    PopoverSlider &hue = colors.hueSlider();
    click(hue, QPoint(int(hue.positionOf(120)), hue.height() / 2));
    ASSERT_TRUE(filter().searchColor.has_value()) << "the click chose a hue";
    click(colors.clearFilterRow());
    ASSERT_FALSE(filter().isActive());

    for (const Qt::Key key : {Qt::Key_Down, Qt::Key_Up})
        press(QKeySequence(key));
    clock.advance(4 * ColorFilterPopover::frameInterval); // a slider's change is reported within a frame
    EXPECT_FALSE(filter().isActive()) << (filter().searchColor ? filter().searchColor->toStdString() : "");
}

// At the window's smallest size with the sidebar and the inspector open, Tags, Colors and Filters stay in
// the toolbar (the size slider gives way first): each is shown whole beside the search box, Tab reaches it,
// and Space or Return opens its popover.
TEST_F(ToolbarPopoverKeys, at_the_smallest_size_with_both_panes_open_tab_reaches_each_filter_button_and_opens_it) {
    ASSERT_NO_FATAL_FAILURE(showWindow());
    window->resize(MainWindow::minimumContentSize);
    window->splitView().setSidebarCollapsed(false, false);
    split->setInspectorCollapsed(false, false);
    ASSERT_TRUE(waitUntil([this] {
        clock.advance(std::chrono::milliseconds(100)); // the toolbar's own fades
        return window->size() == MainWindow::minimumContentSize && !split->isAnimatingInspectorToggle();
    }));
    clock.advance(std::chrono::seconds(2));
    QCoreApplication::processEvents();
    ASSERT_FALSE(split->isInspectorCollapsed());
    ASSERT_FALSE(window->splitView().isSidebarCollapsed());

    ContentToolbarView &toolbar = content().toolbarView();
    const auto placeInToolbar = [&toolbar](const QWidget &part) {
        return QRect(part.mapTo(&toolbar, QPoint()), part.size());
    };
    const QRect searchBox = placeInToolbar(toolbar.useGlassControls() ? toolbar.glassSearchBox() : toolbar.searchBox());
    EXPECT_TRUE(toolbar.rect().contains(searchBox));
    EXPECT_EQ(toolbar.searchField().placeholderText(), QString()) << "no placeholder cut to its first letter";
    struct Opening {
        ToolbarFilter filter;
        Qt::Key key;
    };
    for (const Opening opening : {Opening{ToolbarFilter::tags, Qt::Key_Space}, Opening{ToolbarFilter::colors, Qt::Key_Return},
                                  Opening{ToolbarFilter::filters, Qt::Key_Space}, Opening{ToolbarFilter::tags, Qt::Key_Return}}) {
        QWidget &stop = button(opening.filter);
        SCOPED_TRACE(testing::Message() << "filter " << int(opening.filter) << ", key " << opening.key);
        ASSERT_TRUE(stop.isVisibleTo(window.get())) << "the button is dropped from the toolbar";
        EXPECT_TRUE(toolbar.rect().contains(placeInToolbar(stop))) << "it leaves the toolbar";
        EXPECT_FALSE(placeInToolbar(stop).intersects(searchBox)) << "it lies over the search box";
        for (int step = 0; step < 60 && QApplication::focusWidget() != &stop; ++step)
            press(QKeySequence(Qt::Key_Tab));
        ASSERT_EQ(QApplication::focusWidget(), &stop) << "Tab never reaches the button";
        press(QKeySequence(opening.key));
        ASSERT_TRUE(frame(opening.filter).isShown());
        EXPECT_TRUE(window->rect().contains(frame(opening.filter).panel().bodyGeometry()));
        saveScreenshot(window->grab().toImage(),
                       QStringLiteral("toolbar-smallest-both-panes-popover-%1").arg(int(opening.filter)));
        press(QKeySequence(Qt::Key_Escape));
        ASSERT_FALSE(frame(opening.filter).isShown());
        ASSERT_EQ(QApplication::focusWidget(), &stop) << "Esc gives the keyboard back to the button";
    }
    for (const bool dark : {false, true}) {
        Appearance::shared().setStylesApplication(true);
        Appearance::shared().setMode(dark ? AppearanceMode::dark : AppearanceMode::light);
        QCoreApplication::processEvents();
        saveScreenshot(window->grab().toImage(),
                       QStringLiteral("toolbar-smallest-both-panes-%1").arg(dark ? "dark" : "light"));
    }
    Appearance::shared().setMode(AppearanceMode::light);
    Appearance::shared().setStylesApplication(false);
}

} // namespace
} // namespace tarvel::test
