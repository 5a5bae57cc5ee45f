// The metadata section on its own: the rows an asset fills, the short source name, and which addresses
// become links that open.
#include "browser/inspector/datetimetext.h"
#include "browser/inspector/inforowview.h"
#include "browser/inspector/inspectorinfosection.h"
#include "browser/inspector/sourcehosttext.h"
#include "design/appiconbutton.h"
#include "inspectorsectionfixture.h"

#include <QMenu>
#include <QTest>
#include <QTimeZone>

namespace tarvel::test {
namespace {

// An address and the short name that the source row shows for it.
struct HostCase {
    const char *address;
    const char *shown;
};

class SourceHostCases : public ::testing::TestWithParam<HostCase> {};

TEST_P(SourceHostCases, the_source_is_named_by_its_site) {
    EXPECT_EQ(sourceHostText(QUrl(QString::fromUtf8(GetParam().address))), QString::fromUtf8(GetParam().shown));
}

INSTANTIATE_TEST_SUITE_P(Hosts, SourceHostCases,
                         ::testing::Values(HostCase{"https://www.Example.com/a", "example.com"},
                                           HostCase{"https://shop.example.com", "example.com"},
                                           HostCase{"https://a.b.example.co.uk/x", "example.co.uk"},
                                           HostCase{"https://example.co.uk", "example.co.uk"},
                                           HostCase{"https://www.co.uk", "co.uk"},
                                           HostCase{"http://localhost:8080/", "localhost"},
                                           HostCase{"http://www.localhost", "localhost"},
                                           HostCase{"http://192.168.0.1/", "192.168.0.1"},
                                           HostCase{"http://300.1.2.3/", "2.3"},
                                           HostCase{"http://[::1]:80/", "::1"},
                                           HostCase{"https://example.com./", "example.com"},
                                           HostCase{"file:///home/me/shot.png", "file:///home/me/shot.png"}));

TEST(SourceHostTest, ip_addresses_are_four_byte_numbers_or_ipv6) {
    EXPECT_TRUE(isIPAddressHost(QStringLiteral("10.0.0.255")));
    // A leading plus sign still counts as part of a number.
    EXPECT_TRUE(isIPAddressHost(QStringLiteral("+1.2.3.4")));
    EXPECT_TRUE(isIPAddressHost(QStringLiteral("fe80::1")));
    // Each part must fit a byte: 255 passes above, 256 does not.
    EXPECT_FALSE(isIPAddressHost(QStringLiteral("1.2.3.256")));
    EXPECT_FALSE(isIPAddressHost(QStringLiteral("1.2.3")));
    EXPECT_FALSE(isIPAddressHost(QStringLiteral("a.b.c.d")));
    // This host has nothing but empty labels, so there is nothing to shorten and it comes back
    // unchanged instead of empty.
    EXPECT_EQ(shortenHost(QStringLiteral("...")), QStringLiteral("..."));
}

TEST(DateTimeTextTest, dates_show_an_abbreviated_month_and_the_short_time_in_the_locales_order) {
    // The moment is given in the system's own time zone, so 13:24 stays 13:24 on whichever machine
    // the test runs.
    const QDateTime moment(QDate(2026, 12, 14), QTime(13, 24), QTimeZone::systemTimeZone());
    const QString american = mediumDateShortTimeText(moment, QLocale(QLocale::English, QLocale::UnitedStates));
    // Start and end are checked apart because the character between the minutes and PM depends on
    // the locale data and may be a narrow no-break space.
    EXPECT_TRUE(american.startsWith(QStringLiteral("Dec 14, 2026, 1:24"))) << american.toStdString();
    EXPECT_TRUE(american.endsWith(QStringLiteral("PM"))) << american.toStdString();
    EXPECT_EQ(mediumDateShortTimeText(moment, QLocale::c()), QStringLiteral("14 Dec 2026, 13:24"));
    const QString german = mediumDateShortTimeText(moment, QLocale(QLocale::German, QLocale::Germany));
    // Only the start of the month is compared, as the locale data decides how the abbreviation
    // ends.
    EXPECT_TRUE(german.startsWith(QStringLiteral("14. Dez"))) << german.toStdString();
    EXPECT_TRUE(german.endsWith(QStringLiteral("13:24"))) << german.toStdString();
}

// Hosts the section with the fixture's desktop, which records opened pages and copied texts so
// that the tests can compare them.
class InfoSectionTest : public InspectorSectionTest {
protected:
    InspectorInfoSection &makeSection() { return host(std::make_unique<InspectorInfoSection>(desktop)); }
};

TEST_F(InfoSectionTest, rows_show_dimensions_duration_and_dates_and_hide_what_the_asset_lacks) {
    InspectorInfoSection &section = makeSection();
    const Asset video = addAsset(QStringLiteral("Clip"), [](Asset &a) {
        a.fileType = FileType::video;
        a.width = 1920;
        a.height = 1080;
        // 3725.9 seconds are 62 * 60 + 5 and a fraction. The fraction is dropped, not rounded up,
        // and minutes run past 60 without an hour part, hence 62:05.
        a.duration = 3725.9;
    });
    section.configure(video);
    EXPECT_EQ(section.dimensionsRow().value(), QStringLiteral("1920 × 1080"));
    EXPECT_EQ(section.durationRow().value(), QStringLiteral("62:05"));
    // isVisibleTo() asks whether the row is hidden within the section, whatever the state of the
    // window around it.
    EXPECT_TRUE(section.durationRow().isVisibleTo(&section));
    // The expected text comes from the same function the tests above check against fixed strings,
    // so this line only asks whether the right date reached the right row.
    EXPECT_EQ(section.dateAddedRow().value(), mediumDateShortTimeText(video.dateAdded));
    EXPECT_EQ(section.dateModifiedRow().value(), mediumDateShortTimeText(video.dateModified));
    EXPECT_FALSE(section.sourceRow().isVisibleTo(&section));

    const Asset picture = addAsset(QStringLiteral("Still"), [](Asset &a) { a.sourceTitle = QStringLiteral("A page"); });
    // The section is reused, so the duration row left by the video has to be hidden again, and
    // shown once more when the video returns below.
    section.configure(picture);
    EXPECT_FALSE(section.durationRow().isVisibleTo(&section));
    EXPECT_FALSE(section.sourceRow().isVisibleTo(&section)) << "a title without an address shows no source";
    EXPECT_FALSE(section.sourceRow().isLink());
    section.configure(video);
    EXPECT_TRUE(section.durationRow().isVisibleTo(&section));
}

// opens is the single expectation behind three results: whether the row is a link, whether a click
// opens it and whether it has a menu.
struct LinkCase {
    const char *address;
    const char *shown;
    bool opens;
};

class SourceLinkCases : public InfoSectionTest, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(SourceLinkCases, only_web_addresses_become_links_that_open) {
    const LinkCase &c = GetParam();
    InspectorInfoSection &section = makeSection();
    const QUrl address(QString::fromUtf8(c.address));
    section.configure(addAsset(QStringLiteral("Captured"), [&](Asset &a) { a.sourceURL = address; }));
    // The click below aims at valueRect(), which is only meaningful once the row has its final
    // size.
    settleLayout();
    InfoRowView &row = section.sourceRow();
    EXPECT_TRUE(row.isVisibleTo(&section));
    EXPECT_EQ(row.value(), QString::fromUtf8(c.shown));
    EXPECT_EQ(row.isLink(), c.opens);
    QTest::mouseClick(&row, Qt::LeftButton, {}, row.valueRect().center());
    // The page opened must be the full address, not the short name in the row. For other schemes
    // the click must leave the list empty.
    EXPECT_EQ(desktop.openedPages, c.opens ? QList<QUrl>{address} : QList<QUrl>{});
    // The menu is made without a parent, so the unique_ptr owns it. A row that is not a link
    // returns null here.
    std::unique_ptr<QMenu> menu(row.makeContextMenu(nullptr));
    EXPECT_EQ(menu != nullptr, c.opens);
    // The desktop records pages and other opened items in separate lists, so this also rules out
    // that a file: address was handed over by the other way.
    EXPECT_TRUE(desktop.opened.isEmpty());
}

// The short name and the link are decided apart: the ftp address is shortened to example.com like
// a web page and still is no link. The scheme is compared without regard to case, since QUrl
// lowers it while parsing.
INSTANTIATE_TEST_SUITE_P(Schemes, SourceLinkCases,
                         ::testing::Values(LinkCase{"https://dribbble.com/shots/1", "dribbble.com", true},
                                           LinkCase{"http://www.example.co.uk/a", "example.co.uk", true},
                                           LinkCase{"HTTPS://Example.com/", "example.com", true},
                                           LinkCase{"javascript:alert(1)", "javascript:alert(1)", false},
                                           LinkCase{"file:///etc/passwd", "file:///etc/passwd", false},
                                           LinkCase{"ftp://files.example.com/a.png", "example.com", false},
                                           LinkCase{"smb://server/share", "server", false}));

TEST_F(InfoSectionTest, the_link_menu_opens_or_copies_the_whole_address_and_hover_underlines) {
    InspectorInfoSection &section = makeSection();
    const QUrl address(QStringLiteral("https://www.example.com/gallery/item?id=7"));
    section.configure(addAsset(QStringLiteral("Captured"), [&](Asset &a) { a.sourceURL = address; }));
    settleLayout();
    InfoRowView &row = section.sourceRow();
    std::unique_ptr<QMenu> menu(row.makeContextMenu(nullptr));
    ASSERT_NE(menu, nullptr);
    QStringList titles;
    for (QAction *action : menu->actions())
        titles.append(action->text());
    EXPECT_EQ(titles, (QStringList{"Open Source", "Copy Source URL"}));
    // The actions are addressed by position, which the title check above has fixed: 0 opens, 1
    // copies. Both must use the whole address, with its www, path and query, although the row
    // shows only example.com.
    menu->actions()[1]->trigger();
    EXPECT_EQ(desktop.copiedTexts, QStringList{address.toString()});
    menu->actions()[0]->trigger();
    EXPECT_EQ(desktop.openedPages, QList<QUrl>{address});
    EXPECT_EQ(section.dimensionsRow().makeContextMenu(nullptr), nullptr);

    QTest::mouseMove(&row, row.valueRect().center());
    EXPECT_TRUE(row.isLinkHovered());
    EXPECT_EQ(row.cursor().shape(), Qt::PointingHandCursor);
    section.configure(addAsset(QStringLiteral("Local"))); // no longer a link under the pointer
    // The pointer has not moved, so no mouse event arrives to end the hover. configure() has to
    // clear the hover state and the cursor itself.
    EXPECT_FALSE(row.isLinkHovered());
    EXPECT_NE(row.cursor().shape(), Qt::PointingHandCursor);
}

TEST_F(InfoSectionTest, a_long_value_is_cut_at_its_end_and_the_label_keeps_its_width) {
    InspectorInfoSection &section = makeSection();
    section.configure(addAsset(QStringLiteral("Captured"), [](Asset &a) {
        // A file: address has no host and is shown in full, so 120 further characters make the
        // value too long for the row.
        a.sourceURL = QUrl(QStringLiteral("file:///") + QString(120, QLatin1Char('x')));
    }));
    settleLayout();
    InfoRowView &row = section.sourceRow();
    // value() keeps the whole text while shownValue() is what fits, so the two differ exactly when
    // something was cut.
    EXPECT_NE(row.shownValue(), row.value());
    EXPECT_TRUE(row.shownValue().endsWith(QChar(0x2026)));
    // The value may start no further left than the label's full width plus the gap, so a long
    // value gives way and the label does not.
    EXPECT_GE(row.valueRect().left(), QFontMetrics(row.font()).horizontalAdvance(QStringLiteral("Source")) +
                                          InfoRowView::labelGap);
    EXPECT_LE(row.valueRect().right(), row.width());
}

TEST_F(InfoSectionTest, collapsing_hides_the_rows_and_stays_for_the_next_asset) {
    InspectorInfoSection &section = makeSection();
    section.configure(addAsset(QStringLiteral("One")));
    QTest::mouseClick(&section.titleContainer(), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_FALSE(section.isExpanded());
    EXPECT_FALSE(section.infoStack().isVisibleTo(&section));
    EXPECT_EQ(section.chevronButton().toolTip(), QStringLiteral("Expand"));
    section.configure(addAsset(QStringLiteral("Two")));
    // Whether the section is collapsed belongs to the section, not to the asset, so filling it
    // with another asset must not open it.
    EXPECT_FALSE(section.isExpanded());
    QTest::mouseClick(&section.chevronButton(), Qt::LeftButton);
    // If the same click also reached the title container, which toggles too, the section would
    // open and close again and end up collapsed.
    EXPECT_TRUE(section.isExpanded()) << "one click on the chevron toggles once";
    EXPECT_EQ(section.chevronButton().toolTip(), QStringLiteral("Collapse"));
}

TEST_F(InfoSectionTest, metadata_looks_right_in_light_and_dark) {
    InspectorInfoSection &section = makeSection();
    section.configure(addAsset(QStringLiteral("Captured"), [](Asset &a) {
        a.fileType = FileType::video;
        // A duration and a web address bring out the two rows that are otherwise hidden, so the
        // picture includes them and the link's look.
        a.duration = 75;
        a.sourceURL = QUrl(QStringLiteral("https://www.dribbble.com/shots/123"));
    }));
    lookInLightAndDark(QStringLiteral("inspector-metadata"));
}

} // namespace
} // namespace tarvel::test
