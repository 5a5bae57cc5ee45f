// The AI analysis section on its own: which chips an analysis gives, what each queue state shows, and
// what the header, the menu and the collapse do.
#include "browser/inspector/activityspinner.h"
#include "browser/inspector/flowlayoutview.h"
#include "browser/inspector/inspectoraitagssection.h"
#include "browser/inspector/simpletagchipview.h"
#include "design/appiconbutton.h"
#include "design/tokenlabel.h"
#include "inspectorsectionfixture.h"
#include "platform/consolecapture.h"

#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>

namespace tarvel::test {
namespace {

using Kind = AssetProcessingState::Kind;

// Returns the labels in the flow's order, so comparisons also check the order of the chips. The
// cast is unchecked: a flow holding anything but SimpleTagChipView would make this undefined
// behaviour.
QStringList chips(const FlowLayoutView &flow) {
    QStringList texts;
    for (QWidget *view : flow.arrangedSubviews())
        texts.append(static_cast<SimpleTagChipView *>(view)->label());
    return texts;
}

// One row of the table: `analysis` fills in a new asset's fields, and the rest is what the section
// must then show. An empty list means that its whole group is hidden, heading included.
struct AnalysisCase {
    // Becomes part of the test's name, so it must be unique and made of letters, digits and
    // underscores.
    const char *name;
    std::function<void(Asset &)> analysis;
    QString status; // empty: hidden
    QString caption; // empty: hidden
    QStringList classification;
    QStringList visual;
    QStringList components;
};

class AnalysisChipCases : public InspectorSectionTest, public ::testing::WithParamInterface<AnalysisCase> {};

TEST_P(AnalysisChipCases, an_analysis_gives_its_caption_and_chips_in_three_groups) {
    const AnalysisCase &c = GetParam();
    const Asset asset = addAsset(QStringLiteral("Screen"), c.analysis);
    InspectorAITagsSection &section = host(std::make_unique<InspectorAITagsSection>(*manager));
    section.configure(asset);
    // isVisibleTo asks whether the label would show if the section did, so the answer does not
    // depend on the window. A hidden label counts as an empty string, whatever text it still
    // holds.
    EXPECT_EQ(section.statusLabel().isVisibleTo(&section) ? section.statusLabel().text() : QString(), c.status);
    EXPECT_EQ(section.captionLabel().isVisibleTo(&section) ? section.captionLabel().text() : QString(), c.caption);
    EXPECT_FALSE(section.modelBadgeLabel().isVisibleTo(&section));
    EXPECT_EQ(chips(section.classificationFlow()), c.classification);
    EXPECT_EQ(chips(section.visualFlow()), c.visual);
    EXPECT_EQ(chips(section.componentsFlow()), c.components);
    // Each group must show exactly when it has chips: in "placeholders_left_out" the
    // classification group shows, while the visual and component groups stay hidden.
    EXPECT_EQ(section.classificationSection().isVisibleTo(&section), !c.classification.isEmpty());
    EXPECT_EQ(section.visualSection().isVisibleTo(&section), !c.visual.isEmpty());
    EXPECT_EQ(section.componentsSection().isVisibleTo(&section), !c.components.isEmpty());
}

// The first row sets a component yet expects "Not processed yet" and no chips, so components alone
// do not count as an analysis. The second shows that a caption alone does.
INSTANTIATE_TEST_SUITE_P(
    Analyses, AnalysisChipCases,
    ::testing::Values(
        AnalysisCase{"never_analysed", [](Asset &a) { a.aiComponentsCore = {"Button"}; }, "Not processed yet", {}, {}, {}, {}},
        AnalysisCase{"caption_only", [](Asset &a) { a.aiCaption = "A checkout page"; }, {}, "A checkout page", {}, {}, {}},
        AnalysisCase{"placeholders_left_out",
                     [](Asset &a) {
                         // Both the screen type and the platform are "Unknown" here, yet the
                         // expected chips hold that text once, followed by "Web".
                         a.aiScreenType = "Unknown";
                         // An empty string is set but gives no chip, just like a field without a
                         // value.
                         a.aiContentSubtype = "";
                         a.aiPlatform = "Unknown";
                         a.aiSurface = "Web";
                         // Left out, and with the navigation pattern left out as well the visual
                         // group has nothing to show and is hidden.
                         a.aiColorScheme = "Unknown";
                         a.aiNavPattern = "None";
                     },
                     {}, {}, {"Unknown", "Web"}, {}, {}},
        AnalysisCase{"every_field",
                     [](Asset &a) {
                         // The four classification fields have different values, so the expected
                         // list fixes their order: screen type, subtype, platform, surface.
                         a.aiScreenType = "Checkout";
                         a.aiContentSubtype = "Form";
                         a.aiPlatform = "iOS";
                         a.aiSurface = "Mobile";
                         a.aiColorScheme = "Dark";
                         // Lower case on purpose: "none" becomes a chip while "None" in the row
                         // above does not, so the match is case-sensitive.
                         a.aiNavPattern = "none";
                         // An empty caption hides the label, and the other fields still make the
                         // asset count as analysed.
                         a.aiCaption = "";
                         a.aiComponentsCore = {"Button", "Card"};
                         // Markup must come through as plain text in the label, and free
                         // components follow the core ones in the same group.
                         a.aiComponentsFree = {"<b>Stepper</b>"};
                     },
                     {}, {}, {"Checkout", "Form", "iOS", "Mobile"}, {"Dark", "none"}, {"Button", "Card", "<b>Stepper</b>"}}),
    [](const ::testing::TestParamInfo<AnalysisCase> &info) { return std::string(info.param.name); });

class AISectionTest : public InspectorSectionTest {
protected:
    // Fills every group and a caption, so a test can tell a part hidden by a queue state from one
    // that had nothing to show. The classification chips are "Dashboard" and "Web", the visual one
    // is "Dark", and the components are three core ones and then "Date picker".
    Asset analysed() {
        return addAsset(QStringLiteral("Analysed"), [](Asset &a) {
            a.aiScreenType = QStringLiteral("Dashboard");
            // Long enough to need more than three lines at the section's width, which the test of
            // the shortened caption relies on.
            a.aiCaption = QStringLiteral("A dashboard with charts, a sidebar and a table of recent orders. It uses a "
                                         "dark theme with one accent colour. Cards sum up revenue, orders and "
                                         "refunds, and a date picker sits in the top bar over everything.");
            a.aiPlatform = QStringLiteral("Web");
            a.aiColorScheme = QStringLiteral("Dark");
            a.aiComponentsCore = {QStringLiteral("Chart"), QStringLiteral("Table"), QStringLiteral("Sidebar")};
            a.aiComponentsFree = {QStringLiteral("Date picker")};
        });
    }
};

TEST_F(AISectionTest, chips_name_their_kind_in_the_tooltip_and_the_caption_keeps_to_three_lines) {
    InspectorAITagsSection &section = host(std::make_unique<InspectorAITagsSection>(*manager));
    section.configure(analysed());
    // The caption's height and where it is cut depend on the width it is given, so the layout has
    // to settle before they are read.
    settleLayout();
    const auto *first = static_cast<SimpleTagChipView *>(section.componentsFlow().arrangedSubviews().first());
    // Qt::convertFromPlainText escapes the text, so a component name containing markup shows
    // literally in the tooltip.
    EXPECT_EQ(first->toolTip(), Qt::convertFromPlainText(QStringLiteral("Core: Chart")));
    // With a line spacing of 16, for example, the label may be at most 48 high.
    EXPECT_LE(section.captionLabel().height(), 3 * QFontMetrics(section.captionLabel().font()).lineSpacing());
    // U+2026 is the ellipsis character, which shows that the text was cut rather than clipped by
    // the label.
    EXPECT_TRUE(section.captionLabel().text().endsWith(QChar(0x2026))) << section.captionLabel().text().toStdString();
    EXPECT_FALSE(section.captionLabel().toolTip().isEmpty()) << "the whole caption";
}

// `spinning` stands for more than the spinner: the caption and the chips must be hidden exactly
// when it is true, because a waiting or running analysis takes the place of the earlier results.
struct StateCase {
    const char *name;
    AssetProcessingState state;
    QString status;
    bool spinning;
    // Only the second part of the resource name, split at underscores.
    QString icon;
    QString tooltip;
    const char *request; // what a click on the button asks for
};

class AIStateCases : public AISectionTest, public ::testing::WithParamInterface<StateCase> {};

TEST_P(AIStateCases, each_queue_state_shows_its_status_and_button) {
    const StateCase &c = GetParam();
    InspectorAITagsSection &section = host(std::make_unique<InspectorAITagsSection>(*manager));
    const Asset asset = analysed();
    // Idle is tested as an asset for which the queue was told nothing. The other states are set
    // before configure, so the section has to pick them up from the queue when it is given the
    // asset.
    if (c.state != AssetProcessingState::idle())
        manager->visionQueue().setProcessingState(c.state, asset.id);
    section.configure(asset);
    EXPECT_EQ(section.statusLabel().isVisibleTo(&section) ? section.statusLabel().text() : QString(), c.status);
    EXPECT_EQ(section.spinner().isVisibleTo(&section), c.spinning);
    EXPECT_EQ(section.spinner().isAnimating(), c.spinning);
    EXPECT_EQ(section.captionLabel().isVisibleTo(&section), !c.spinning);
    EXPECT_EQ(section.classificationSection().isVisibleTo(&section), !c.spinning);
    // Takes the field at index 1 between underscores, so a name shaped like "x_close_y" gives
    // "close".
    EXPECT_EQ(section.actionButton().pdfIconResourceName().section(QLatin1Char('_'), 1, 1), c.icon);
    EXPECT_EQ(section.actionButton().toolTip(), c.tooltip);
    QSignalSpy regenerate(&section, &InspectorAITagsSection::regenerateRequested);
    QSignalSpy cancel(&section, &InspectorAITagsSection::cancelRequested);
    // Starts after configure, so the single line expected below comes from the click alone.
    ConsoleCapture console;
    QTest::mouseClick(&section.actionButton(), Qt::LeftButton);
    // Only a count of exactly one is recognised, so a signal sent twice does not pass as a single
    // request. Comparing with a std::string compares the text, not the pointers.
    EXPECT_EQ(regenerate.count() == 1 ? "regenerate" : cancel.count() == 1 ? "cancel" : "nothing",
              std::string(c.request));
    EXPECT_EQ(console.lines().size(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    States, AIStateCases,
    ::testing::Values(StateCase{"idle", AssetProcessingState::idle(), {}, false, "reset", "Add to processing queue", "regenerate"},
                      StateCase{"queued", AssetProcessingState::queued(), "Queued", true, "close", "Remove from queue", "cancel"},
                      StateCase{"processing", AssetProcessingState::processing(), "Processing...", true, "close",
                                "Cancel processing", "cancel"},
                      // A failed analysis says why, above what an earlier one found.
                      StateCase{"failed", AssetProcessingState::failed("server gone"),
                                "Could not analyze this asset (server gone).", false, "reset",
                                "Add to processing queue", "regenerate"}),
    [](const ::testing::TestParamInfo<StateCase> &info) { return std::string(info.param.name); });

TEST_F(AISectionTest, a_state_for_another_asset_is_dropped_and_leaving_the_queue_shows_the_analysis_again) {
    InspectorAITagsSection &section = host(std::make_unique<InspectorAITagsSection>(*manager));
    const Asset shown = analysed();
    section.configure(shown);
    // Reported straight to the section under a fresh id, so it is the section's own check of the
    // id that must drop it.
    section.setProcessingState(Uuid::create(), AssetProcessingState::processing());
    EXPECT_FALSE(section.spinner().isVisibleTo(&section)) << "a late report for an asset no longer shown";
    section.setProcessingState(shown.id, AssetProcessingState::queued());
    EXPECT_EQ(section.statusLabel().text(), QStringLiteral("Queued"));
    EXPECT_FALSE(section.captionLabel().isVisibleTo(&section));
    // Idle has to bring back the caption and chips of the analysis that "Queued" had hidden,
    // without another configure.
    section.setProcessingState(shown.id, AssetProcessingState::idle()); // withdrawn from the queue
    EXPECT_FALSE(section.statusLabel().isVisibleTo(&section));
    EXPECT_TRUE(section.captionLabel().isVisibleTo(&section));
    EXPECT_EQ(chips(section.classificationFlow()), (QStringList{"Dashboard", "Web"}));
}

TEST_F(AISectionTest, the_menu_asks_for_a_refresh_or_a_clear_in_any_state) {
    InspectorAITagsSection &section = host(std::make_unique<InspectorAITagsSection>(*manager));
    const Asset asset = analysed();
    // While processing, the button would cancel; the menu must still offer a refresh.
    manager->visionQueue().setProcessingState(AssetProcessingState::processing(), asset.id);
    section.configure(asset);
    QSignalSpy regenerate(&section, &InspectorAITagsSection::regenerateRequested);
    QSignalSpy clear(&section, &InspectorAITagsSection::clearDataRequested);
    // Made without a parent, so the test owns the menu and deletes it.
    std::unique_ptr<QMenu> menu(section.makeContextMenu(nullptr));
    QStringList titles;
    for (QAction *action : menu->actions())
        titles.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(titles, (QStringList{"Refresh AI Analysis", "-", "Clear AI Data"}));
    // The titles checked above put the refresh first and the clear last, with the separator
    // between them.
    menu->actions().first()->trigger();
    menu->actions().last()->trigger();
    EXPECT_EQ(regenerate.count(), 1);
    EXPECT_EQ(clear.count(), 1);
}

TEST_F(AISectionTest, the_chevron_and_the_title_collapse_the_section) {
    InspectorAITagsSection &section = host(std::make_unique<InspectorAITagsSection>(*manager));
    section.configure(analysed());
    QTest::mouseClick(&section.chevronButton(), Qt::LeftButton);
    EXPECT_FALSE(section.isExpanded());
    EXPECT_FALSE(section.contentStack().isVisibleTo(&section));
    EXPECT_EQ(section.chevronButton().toolTip(), QStringLiteral("Expand"));
    // The icon changes along with the tooltip: a collapsed section shows the down arrow.
    EXPECT_EQ(section.chevronButton().pdfIconResourceName().section(QLatin1Char('_'), 1, 1), QStringLiteral("arrowdown"));
    // Expands through the title what the chevron collapsed, so both must act on the same state.
    QTest::mouseClick(&section.titleGroup(), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(section.isExpanded());
    EXPECT_TRUE(section.contentStack().isVisibleTo(&section));
    EXPECT_EQ(section.chevronButton().toolTip(), QStringLiteral("Collapse"));
}

TEST_F(AISectionTest, the_analysis_looks_right_in_light_and_dark) {
    InspectorAITagsSection &results = host(std::make_unique<InspectorAITagsSection>(*manager));
    InspectorAITagsSection &queued = host(std::make_unique<InspectorAITagsSection>(*manager));
    const Asset asset = analysed();
    // Configured before the queue holds a state for the asset, while the second section is
    // configured after it. One asset thus gives both looks, the results and the running analysis.
    results.configure(asset);
    manager->visionQueue().setProcessingState(AssetProcessingState::processing(), asset.id);
    queued.configure(asset);
    lookInLightAndDark(QStringLiteral("inspector-ai"));
}

} // namespace
} // namespace tarvel::test
