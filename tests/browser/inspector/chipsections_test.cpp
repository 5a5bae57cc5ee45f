// The tags and folders sections on their own: which chips they show for an asset, how a chip leaves the
// row, and what their clicks report.
#include "browser/inspector/addchipview.h"
#include "browser/inspector/flowlayoutview.h"
#include "browser/inspector/folderchipview.h"
#include "browser/inspector/inspectorfolderssection.h"
#include "browser/inspector/inspectortagssection.h"
#include "browser/inspector/tagchipview.h"
#include "design/appiconbutton.h"
#include "design/elidedlabel.h"
#include "design/tokenlabel.h"
#include "inspectorsectionfixture.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>

namespace tarvel::test {
namespace {

// The names come from chips(), which leaves out the add chip, so an expected list holds only the
// asset's own tags or folders, in row order and with repeats kept.
QStringList chipNames(const ChipListSection &section) {
    QStringList names;
    for (const RemovableChipView *chip : section.chips())
        names.append(chip->name());
    return names;
}

class ChipSectionsTest : public InspectorSectionTest {};

// Chips are built from the asset's id list, one per known id, so order and repeats come from the
// asset and not from the library.
TEST_F(ChipSectionsTest, tag_chips_follow_the_assets_order_skip_unknown_ids_and_end_with_the_add_chip) {
    const Tag lunch = addTag(QStringLiteral("Lunch"), TagColor::red);
    const Tag blue = addTag(QStringLiteral("Blue"));
    const Tag markup = addTag(QStringLiteral("<b>bold</b>"));
    const Asset asset = addAsset(QStringLiteral("Menu"), [&](Asset &a) {
        // The freshly created id belongs to no tag and must give no chip, while lunch.id stands
        // twice and must give two. Five ids therefore become four chips.
        a.tagIDs = {lunch.id, Uuid::create(), blue.id, markup.id, lunch.id};
    });
    InspectorTagsSection &section = host(std::make_unique<InspectorTagsSection>(*manager));
    section.configure(asset);
    EXPECT_EQ(chipNames(section), (QStringList{"Lunch", "Blue", "<b>bold</b>", "Lunch"}));
    const QList<QWidget *> row = section.chipRow().arrangedSubviews();
    // Four chips and the add chip make five. The assertion stops the test here if the row is
    // wrong, before first() and last() are used on it.
    ASSERT_EQ(row.size(), 5);
    EXPECT_EQ(row.last(), section.addButton());
    // One tag name contains markup, which a rich text label would swallow and show as bold.
    // findChildren searches the whole subtree, so a QLabel nested inside a chip is checked as
    // well.
    for (const QLabel *label : section.findChildren<QLabel *>())
        EXPECT_NE(label->textFormat(), Qt::RichText) << "names are plain text";
    const auto *chip = qobject_cast<TagChipView *>(row.first());
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(chip->tag().color, TagColor::red);
    EXPECT_EQ(chip->height(), RemovableChipView::chipHeight);
    // A tag chip is as wide as its name's size hint plus 44 for the rest of the chip. This holds
    // for a name that fits the row; a longer one is limited to the row's width, as a later test
    // shows.
    EXPECT_EQ(chip->width(), chip->findChild<ElidedLabel *>()->sizeHint().width() + 44);
}

TEST_F(ChipSectionsTest, an_asset_without_tags_shows_only_the_add_chip_in_a_34_pixel_area) {
    const Asset asset = addAsset(QStringLiteral("Plain"));
    InspectorTagsSection &section = host(std::make_unique<InspectorTagsSection>(*manager));
    section.configure(asset);
    EXPECT_TRUE(section.chips().isEmpty());
    EXPECT_EQ(section.chipRow().arrangedSubviews(), QList<QWidget *>{section.addButton()});
    // The height may settle only after events have run, so it is polled instead of read once. The
    // section's own height is compared after that, because it builds on this area.
    EXPECT_TRUE(waitUntil([&] { return section.chipRow().parentWidget()->height() == 34; }))
        << section.chipRow().parentWidget()->height();
    EXPECT_EQ(section.height(), ChipListSection::headerHeight + 34);
}

// A name longer than the row: its chip takes a row of its own, as wide as the row, the name ending in an
// ellipsis.
TEST_F(ChipSectionsTest, a_long_name_gets_a_row_of_its_own_as_wide_as_the_row) {
    const Tag tag = addTag(QString(60, QLatin1Char('W')));
    // The short tag comes first in the asset, so the long chip has a neighbour to wrap away from:
    // a y above 0 then shows that it left the first row.
    const Tag shortTag = addTag(QStringLiteral("UI"));
    const Asset asset = addAsset(QStringLiteral("Long"), [&](Asset &a) { a.tagIDs = {shortTag.id, tag.id}; });
    InspectorTagsSection &section = host(std::make_unique<InspectorTagsSection>(*manager));
    section.configure(asset);
    const QList<QWidget *> row = section.chipRow().arrangedSubviews();
    // row[0] is the short tag, row[1] the long one and row[2] the add chip.
    EXPECT_EQ(row[1]->x(), 0);
    EXPECT_GT(row[1]->y(), 0);
    EXPECT_EQ(row[1]->width(), section.chipRow().width());
    // shownName() is the text after shortening. U+2026 is the single ellipsis character, not three
    // full stops.
    EXPECT_TRUE(qobject_cast<RemovableChipView *>(row[1])->shownName().endsWith(QChar(0x2026)));
    EXPECT_GT(row[2]->y(), row[1]->y()) << "the add chip follows on the next row";
}

// The section only emits signals. Whoever listens must change the asset and then call removeChip()
// or configure(), or the chip stays where it is.
TEST_F(ChipSectionsTest, clicks_report_the_add_request_and_each_chips_id_and_remove_nothing_themselves) {
    const Tag lunch = addTag(QStringLiteral("Lunch"));
    const Tag blue = addTag(QStringLiteral("Blue"));
    const Asset asset = addAsset(QStringLiteral("Menu"), [&](Asset &a) { a.tagIDs = {lunch.id, blue.id}; });
    InspectorTagsSection &section = host(std::make_unique<InspectorTagsSection>(*manager));
    section.configure(asset);
    QSignalSpy adds(&section, &ChipListSection::addRequested);
    QSignalSpy removals(&section, &ChipListSection::removeRequested);
    QTest::mouseClick(section.addButton(), Qt::LeftButton);
    // The second chip is clicked, so a section that reported its first chip, or no particular one,
    // would fail the id check below.
    QTest::mouseClick(&section.chips()[1]->removeButton(), Qt::LeftButton);
    EXPECT_EQ(adds.count(), 1);
    ASSERT_EQ(removals.count(), 1);
    EXPECT_EQ(removals[0][0].value<Uuid>(), blue.id);
    // Both chips are still there after the remove click, since the signal alone takes nothing out
    // of the row.
    EXPECT_EQ(chipNames(section), (QStringList{"Lunch", "Blue"}));
}

TEST_F(ChipSectionsTest, removing_a_chip_closes_the_gap_at_once_and_keeps_the_other_chips) {
    const Tag lunch = addTag(QStringLiteral("Lunch"));
    const Tag blue = addTag(QStringLiteral("Blue"));
    const Asset asset = addAsset(QStringLiteral("Menu"), [&](Asset &a) { a.tagIDs = {lunch.id, blue.id, lunch.id}; });
    InspectorTagsSection &section = host(std::make_unique<InspectorTagsSection>(*manager));
    section.configure(asset);
    // The pointer is taken before the removal. Finding the same pointer afterwards proves that the
    // remaining chip was kept and not built anew.
    RemovableChipView *blueChip = section.chips()[1];
    // Removal goes by id, not by chip, so both Lunch chips leave in this one call and only Blue
    // remains.
    section.removeChip(lunch.id);
    EXPECT_EQ(section.chips(), QList<RemovableChipView *>{blueChip});
    // The position is read with no wait in between, so removeChip() itself must lay the row out
    // again. Blue stood behind a Lunch chip and now starts the row.
    EXPECT_EQ(blueChip->pos(), QPoint(0, 0));
    // The two that remain are the Blue chip and the add chip.
    EXPECT_EQ(section.chipRow().arrangedSubviews().size(), 2);
    section.removeChip(Uuid::create()); // no chip: nothing happens
    EXPECT_EQ(section.chips().size(), 1);
}

TEST_F(ChipSectionsTest, folder_chips_show_the_folders_in_the_assets_order_with_an_icon) {
    const Folder inspiration = addFolder(QStringLiteral("Inspiration"));
    const Folder clients = addFolder(QStringLiteral("Clients"));
    const Asset asset = addAsset(QStringLiteral("Board"), [&](Asset &a) {
        // The id in the middle matches no folder. It must be skipped without leaving a gap or
        // ending the list early, so Inspiration still follows Clients.
        a.folderIDs = {clients.id, Uuid::create(), inspiration.id};
    });
    InspectorFoldersSection &section = host(std::make_unique<InspectorFoldersSection>(*manager));
    section.configure(asset);
    EXPECT_EQ(chipNames(section), (QStringList{"Clients", "Inspiration"}));
    EXPECT_EQ(section.titleLabel().text(), QStringLiteral("Folders"));
    const auto *chip = qobject_cast<FolderChipView *>(section.chips()[0]);
    ASSERT_NE(chip, nullptr);
    // A folder chip needs 56 beyond its name, 12 more than the 44 of a tag chip.
    EXPECT_EQ(chip->width(), chip->findChild<ElidedLabel *>()->sizeHint().width() + 56);
    // The signal is declared on ChipListSection, so folders report a removal the same way as tags
    // do, and the id has to be read together with the section that sent it.
    QSignalSpy removals(&section, &ChipListSection::removeRequested);
    QTest::mouseClick(&chip->removeButton(), Qt::LeftButton);
    ASSERT_EQ(removals.count(), 1);
    EXPECT_EQ(removals[0][0].value<Uuid>(), clients.id);
}

TEST_F(ChipSectionsTest, tags_and_folders_look_right_in_light_and_dark) {
    const Tag lunch = addTag(QStringLiteral("Lunch"), TagColor::orange);
    const Tag blue = addTag(QStringLiteral("Blue"), TagColor::blue);
    const Tag onboarding = addTag(QStringLiteral("Onboarding flow"), TagColor::violet);
    const Folder clients = addFolder(QStringLiteral("Clients"));
    const Asset asset = addAsset(QStringLiteral("Menu"), [&](Asset &a) {
        a.tagIDs = {lunch.id, blue.id, onboarding.id};
        a.folderIDs = {clients.id};
    });
    InspectorFoldersSection &folders = host(std::make_unique<InspectorFoldersSection>(*manager));
    // Both sections are hosted in the same test and filled from one asset, so the picture shows
    // them together.
    InspectorTagsSection &tags = host(std::make_unique<InspectorTagsSection>(*manager));
    folders.configure(asset);
    tags.configure(asset);
    // Hover is set directly instead of moving the pointer, so the picture does not depend on where
    // the pointer happens to be.
    tags.chips()[1]->setHovered(true);
    lookInLightAndDark(QStringLiteral("inspector-chips"));
}

} // namespace
} // namespace tarvel::test
