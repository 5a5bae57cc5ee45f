/*
 * Exercises icon lookup and drawing, mostly on the shared library and twice on libraries built for
 * one test. Lookup goes from a name to an optional Icon: template names give glyphs that take the
 * caller's tint, while state names join theme, base and state and give icons with a colour of
 * their own. An Icon then goes to pixmap(), and a glyph name with a pixel size goes to mask(),
 * whose alpha channel the tests read. A name that cannot be resolved gives an empty optional, so
 * the tests check that before they rely on the icon.
 */
#include "design/iconlibrary.h"

#include <QFile>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tarvel;

namespace {

TEST(IconLibrary, every_name_the_views_look_up_resolves) {
    const IconLibrary &icons = IconLibrary::shared();
    const QStringList templates = {
        // symbols
        "arrow.down.circle", "arrow.right.arrow.left", "arrow.up.forward.square.fill",
        "arrow.up.left.and.arrow.down.right", "books.vertical.fill", "checkmark", "checkmark.circle",
        "checkmark.circle.fill", "checkmark.square.fill", "chevron.down", "chevron.left.circle.fill",
        "chevron.right", "chevron.right.circle.fill", "chevron.up.chevron.down", "circle.fill",
        "circle.grid.2x2", "circle.grid.2x2.fill", "clock.fill", "doc.on.doc", "exclamationmark.circle.fill",
        "exclamationmark.triangle.fill", "folder", "folder.fill", "gearshape", "heart", "heart.fill",
        "info.circle", "line.3.horizontal.decrease.circle", "magnifyingglass", "pause.fill", "pencil",
        "photo", "photo.on.rectangle", "photo.stack", "play.fill", "plus", "speaker.wave.2",
        "square.grid.2x2", "square.on.circle", "stop.fill", "tag", "tag.fill", "tag.slash.fill", "trash",
        "trash.fill", "xmark", "xmark.circle.fill",
        "point.bottomleft.forward.to.arrow.triangle.scurvepath.fill", "toolbar.search",
        // sidebar
        "sidebar_all_default", "sidebar_all_active", "sidebar_favorite_default", "sidebar_favorite_active",
        "sidebar_folder_default", "sidebar_folder_active", "sidebar_recent_default", "sidebar_recent_active",
        "sidebar_trash_default", "sidebar_trash_active", "sidebar_untagged_default",
        "sidebar_untagged_active", "sidebar_library_icon"};
    // EXPECT rather than ASSERT, so one run reports each missing name and not just the first.
    for (const QString &name : templates)
        EXPECT_TRUE(icons.templateIcon(name).has_value()) << name.toStdString();

    // Bases without theme or state. The loops below combine these 36 with two themes and three
    // states, which makes 216 lookups.
    const QStringList bases = {"tag",
                               "color",
                               "filter",
                               "sidebarleft",
                               "sidebarright",
                               "close",
                               "left",
                               "right",
                               "ai",
                               "settings",
                               "search",
                               "selection",
                               "success",
                               "createmenuItem",
                               "openfolder",
                               "reset",
                               "rename",
                               "delete",
                               "checkonaccent",
                               "copy",
                               "heart",
                               "arrowup",
                               "arrowdown",
                               "add",
                               "sidebar_trash",
                               "libraryselector",
                               "chrome",
                               "rules",
                               "visible_screenshot",
                               "fullpage_screenshot",
                               "element_screenshot",
                               "image_url",
                               "video",
                               "image",
                               "in",
                               "out"};
    for (const QString &base : bases) {
        for (IconTheme theme : {IconTheme::light, IconTheme::dark}) {
            for (IconState state : {IconState::defaultState, IconState::hover, IconState::active}) {
                const QString name = stateIconName(theme, base, state);
                const auto icon = icons.stateIcon(name);
                // ASSERT here, because the next line dereferences the icon; the first missing name
                // ends the test.
                ASSERT_TRUE(icon.has_value()) << name.toStdString();
                // The colour is what sets a state icon apart: pixmap() draws with it instead of
                // the tint it is given.
                EXPECT_TRUE(icon->color.has_value());
            }
        }
    }
}

TEST(IconLibrary, state_names_parse_strictly) {
    const IconLibrary &icons = IconLibrary::shared();
    // The base may hold underscores itself, so the theme is what stands before the first one and
    // the state what stands after the last: dark, sidebar_trash, hover.
    EXPECT_TRUE(icons.stateIcon(QStringLiteral("dark_sidebar_trash_hover")).has_value()); // base with "_"
    // Each of the next three names has one wrong part: the theme, then the state, then the base.
    EXPECT_FALSE(icons.stateIcon(QStringLiteral("grey_close_hover")).has_value());
    EXPECT_FALSE(icons.stateIcon(QStringLiteral("dark_close_pressed")).has_value());
    EXPECT_FALSE(icons.stateIcon(QStringLiteral("dark_nosuchicon_default")).has_value());
    // A bare base is no state name, although the same base resolves once a theme and a state
    // surround it.
    EXPECT_FALSE(icons.stateIcon(QStringLiteral("close")).has_value());
    // A name must not work as a relative path that leads out of the icon folder.
    EXPECT_FALSE(icons.templateIcon(QStringLiteral("../tokens/light")).has_value());
    // Hover is drawn stronger than rest, in each theme's own colours.
    const auto rest = icons.stateIcon(QStringLiteral("dark_close_default"));
    const auto hover = icons.stateIcon(QStringLiteral("dark_close_hover"));
    // On the dark theme stronger means lighter, hence the greater lightness.
    EXPECT_GT(hover->color->lightness(), rest->color->lightness());
    EXPECT_NE(icons.stateIcon(QStringLiteral("light_close_hover"))->color, hover->color);
}

TEST(IconLibrary, aliases_name_glyphs_and_a_missing_glyph_is_no_icon) {
    QTemporaryDir dir;
    QFile aliases(dir.filePath(QStringLiteral("aliases.json")));
    ASSERT_TRUE(aliases.open(QIODevice::WriteOnly));
    // "close" points to a glyph written below; "gone" points to one that has no file, so the alias
    // alone must not count as an icon.
    aliases.write(R"({"close": "cross", "gone": "nothing"})");
    // Closing flushes the text to disk, which has to happen before the library reads the folder.
    aliases.close();
    QFile glyph(dir.filePath(QStringLiteral("cross.svg")));
    ASSERT_TRUE(glyph.open(QIODevice::WriteOnly));
    glyph.write(
        R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 16 16"><path d="M2 2L14 14" stroke="#000"/></svg>)");
    glyph.close();
    const IconLibrary icons(dir.path());
    // The icon carries the name of the glyph the alias led to, not the name asked for.
    EXPECT_EQ(icons.templateIcon(QStringLiteral("close"))->glyph, QStringLiteral("cross"));
    // A glyph also answers to its own name, without an entry in the aliases.
    EXPECT_EQ(icons.templateIcon(QStringLiteral("cross"))->glyph, QStringLiteral("cross"));
    EXPECT_FALSE(icons.templateIcon(QStringLiteral("gone")).has_value());
    // State names go through the same aliases: dark_close_active has the base close, which leads
    // to cross.
    EXPECT_TRUE(icons.stateIcon(QStringLiteral("dark_close_active")).has_value());
    EXPECT_FALSE(icons.stateIcon(QStringLiteral("dark_gone_active")).has_value());
}

TEST(IconLibrary, white_in_a_glyph_knocks_a_hole) {
    const QImage filled = IconLibrary::shared().mask(QStringLiteral("xmark.circle.fill"), 32);
    ASSERT_FALSE(filled.isNull());
    // The three samples in the 32-pixel mask are its centre, a point near the top of the disc
    // above the cross, and a corner. The limits leave room for antialiasing instead of asking for
    // exactly 0 or 255.
    EXPECT_LT(qAlpha(filled.pixel(16, 16)), 40); // the cross, cut out of the disc
    EXPECT_GT(qAlpha(filled.pixel(16, 5)), 200); // the disc
    EXPECT_LT(qAlpha(filled.pixel(0, 0)), 10);   // outside
}

// A mask drawn ahead on another thread is the one drawn on demand; one that is never asked for is harmless.
TEST(IconLibrary, a_prepared_mask_is_the_mask_drawn_on_demand) {
    // Two libraries of the test's own instead of shared(), so a mask that another test had drawn
    // cannot stand in for either result.
    const IconLibrary prepared(QStringLiteral(":/icons"));
    prepared.prepareMask(QStringLiteral("openfolder"), 18);
    // This size is prepared but never fetched, so the library is destroyed with it unused.
    prepared.prepareMask(QStringLiteral("openfolder"), 36);
    // Preparing an unknown name must pass quietly, since there is no caller waiting to be told.
    prepared.prepareMask(QStringLiteral("no such icon"), 18);
    // Asked for straight after preparing, so the drawing may be finished or still under way; the
    // result has to be the same in both cases.
    const QImage ahead = prepared.mask(QStringLiteral("openfolder"), 18);
    const IconLibrary onDemand(QStringLiteral(":/icons"));
    // Without this check two null images would compare equal and the test would pass with nothing
    // drawn.
    ASSERT_FALSE(ahead.isNull());
    EXPECT_EQ(ahead, onDemand.mask(QStringLiteral("openfolder"), 18));
    // Fetching a prepared mask does not use it up: a second request gives the same pixels.
    EXPECT_EQ(prepared.mask(QStringLiteral("openfolder"), 18), ahead);
}

TEST(IconLibrary, pixmaps_are_tinted_and_sized_for_the_screen) {
    const IconLibrary &icons = IconLibrary::shared();
    const Icon icon = *icons.templateIcon(QStringLiteral("circle.fill"));
    // The size is in logical pixels and the scale multiplies it: 16 at 2.0 gives 32 by 32 device
    // pixels.
    const QPixmap twice = icons.pixmap(icon, 16, 2.0, QColor(255, 0, 0));
    EXPECT_EQ(twice.size(), QSize(32, 32));
    EXPECT_DOUBLE_EQ(twice.devicePixelRatio(), 2.0);
    // The image is addressed in device pixels, so the middle is at 16, 16 and not at 8, 8.
    const QColor centre = twice.toImage().pixelColor(16, 16);
    EXPECT_EQ(centre, QColor(255, 0, 0));
    // A state-aware icon keeps its own colour whatever the tint.
    const Icon own = *icons.stateIcon(QStringLiteral("light_success_default"));
    EXPECT_NE(icons.pixmap(own, 16, 1.0, Qt::red).toImage().pixelColor(8, 8), QColor(Qt::red));
}

} // namespace
