/*
 * Drives a model card with real mouse clicks and fixed states, and checks what it calls, what it
 * asks and what its size capsule shows. The fixture hands the card callbacks that only record:
 * actions append their name to one list, confirmation prompts go to another. A card's state
 * changes only when a test calls setInputs, so several clicks in a row meet the same state. The
 * later tests follow the downloaded amount, whose slot in the capsule outlives the text in it by a
 * short delay.
 */
#include "screens/settings/modelcard.h"

#include "design/appiconbutton.h"
#include "services/embeddingmodel.h"
#include "services/visionmodel.h"
#include "support/qtprinters.h"
#include "support/waituntil.h"

#include <QTest>
#include <gtest/gtest.h>

using namespace tarvel;

namespace {

// A card whose actions note their names, shown on screen as the tab shows it.
class ModelCardTest : public ::testing::Test {
protected:
    // The callbacks capture the fixture, so a card must not outlive the test body that holds it.
    // The state is set before show, so the card comes up already in it, and the resize comes
    // before the tests read its areas for their clicks.
    std::unique_ptr<ModelCard> makeCard(ModelCardDescription description, ModelCardInputs inputs) {
        ModelCardActions actions{[this] { calls << "select"; }, [this] { calls << "download"; },
                                 [this] { calls << "delete"; }, [this] { calls << "cancel"; }};
        auto card = std::make_unique<ModelCard>(std::move(description), std::move(actions),
                                                [this](ConfirmationPrompt prompt) { prompts.append(prompt); });
        card->setInputs(inputs);
        card->resize(520, card->sizeHint().height());
        card->show();
        return card;
    }
    static void click(QWidget *widget, const QRectF &area) {
        QTest::mouseClick(widget, Qt::LeftButton, {}, area.center().toPoint());
    }

    QStringList calls;
    QList<ConfirmationPrompt> prompts;
};

// One state of a vision card and what a click on each place must do. The inputs read in order:
// selected, downloaded, downloading, progress.
struct ClickCase {
    const char *name;
    ModelCardInputs inputs;
    const char *marker;   // what a click there calls; "" for nothing
    const char *text;     // the text column and the size capsule alike
    const char *trailing; // "confirm" when it asks first
};

class VisionModelCardClickTest : public ModelCardTest, public ::testing::WithParamInterface<ClickCase> {};

TEST_P(VisionModelCardClickTest, each_place_calls_what_the_state_allows) {
    const ClickCase &row = GetParam();
    const auto card = makeCard(ModelCardDescription::vision(VisionModel::availableModels().first()), row.inputs);
    click(card.get(), card->markerRect());
    EXPECT_EQ(calls.join(','), QString::fromUtf8(row.marker)) << "marker";
    // Emptied between steps, or the marker's call would be joined to those of the next clicks.
    calls.clear();
    click(card.get(), card->textRect());
    click(card.get(), card->capsuleRect());
    const QString text = QString::fromUtf8(row.text);
    // One click on each of the two areas, so "select" must be recorded as "select,select". An
    // empty expectation stays empty, as joining it would give a lone comma.
    EXPECT_EQ(calls.join(','), text.isEmpty() ? text : text + ',' + text) << "text and capsule";
    calls.clear();
    QTest::mouseClick(card->trailingButton(), Qt::LeftButton);
    // A prompt takes precedence over recorded calls here; that asking alone deletes nothing is
    // checked in the delete test below.
    EXPECT_EQ(prompts.isEmpty() ? calls.join(',') : QStringLiteral("confirm"), QString::fromUtf8(row.trailing))
        << "trailing";
}

INSTANTIATE_TEST_SUITE_P(
    States, VisionModelCardClickTest,
    ::testing::Values(ClickCase{"not_downloaded", {false, false, false, 0}, "download", "", "download"},
                      ClickCase{"downloading", {false, false, true, 0.4}, "", "", "cancel"},
                      ClickCase{"downloaded", {false, true, false, 0}, "select", "select", "confirm"},
                      ClickCase{"selected", {true, true, false, 0}, "select", "select", "confirm"},
                      ClickCase{"downloaded_and_downloading", {false, true, true, 0.4}, "select", "", "cancel"}),
    [](const auto &info) { return std::string(info.param.name); });

// Uses the downloaded state, in which the same three clicks on a vision card each select it, so an
// empty list here shows that the embedding card differs.
TEST_F(ModelCardTest, the_embedding_card_acts_only_through_its_trailing_button) {
    const auto card = makeCard(ModelCardDescription::embedding(EmbeddingModel::availableModels().first()),
                               {false, true, false, 0});
    click(card.get(), card->markerRect());
    click(card.get(), card->textRect());
    click(card.get(), card->capsuleRect());
    EXPECT_TRUE(calls.isEmpty());
    QTest::mouseClick(card->trailingButton(), Qt::LeftButton);
    ASSERT_EQ(prompts.size(), 1);
    EXPECT_EQ(card->capsuleText(), QStringLiteral("303 MB"));
}

TEST_F(ModelCardTest, delete_asks_first_and_only_delete_calls_the_owner) {
    const VisionModel model = VisionModel::availableModels().first();
    const auto card = makeCard(ModelCardDescription::vision(model), {true, true, false, 0});
    QTest::mouseClick(card->trailingButton(), Qt::LeftButton);
    ASSERT_EQ(prompts.size(), 1);
    // A reference into the list, valid only while no further prompt is appended; confirmAction
    // below adds to calls, not to prompts.
    const ConfirmationPrompt &prompt = prompts.first();
    EXPECT_EQ(prompt.identifier, ModelCard::deleteConfirmIdentifier);
    EXPECT_EQ(prompt.title, QStringLiteral("Delete Model"));
    EXPECT_EQ(prompt.message, QStringLiteral("Are you sure you want to delete ") + model.name +
                                  QStringLiteral("? You can download it again later."));
    EXPECT_EQ(prompt.confirmTitle, QStringLiteral("Delete"));
    EXPECT_EQ(prompt.confirmVariant, TarvelButtonVariant::danger);
    EXPECT_TRUE(prompt.showsCancel);
    EXPECT_TRUE(calls.isEmpty()); // cancelling the prompt runs nothing
    prompt.confirmAction();
    EXPECT_EQ(calls, QStringList{QStringLiteral("delete")});
}

TEST_F(ModelCardTest, the_downloaded_amount_opens_at_once_and_closes_after_its_fade) {
    const auto card = makeCard(ModelCardDescription::vision(VisionModel::availableModels().first()), {});
    EXPECT_EQ(card->capsuleText(), QStringLiteral("1.9 GB"));
    EXPECT_FALSE(card->isPrefixReserved());
    // Width with the total alone, the base for the widening checked below.
    const double idleWidth = card->capsuleRect().width();

    card->setInputs({false, false, true, 0.5});
    EXPECT_TRUE(card->isPrefixReserved());
    EXPECT_TRUE(card->isPrefixShown());
    // Half of 1.9 GB is 0.95 GB. Text and width are read with no event loop run in between, so the
    // slot has to open within setInputs itself.
    EXPECT_EQ(card->capsuleText(), QStringLiteral("0.95 GB / 1.9 GB"));
    EXPECT_DOUBLE_EQ(card->capsuleRect().width(), idleWidth + 56);
    EXPECT_FALSE(card->progressRect().isEmpty());

    // Ending and beginning again within the collapse delay keeps the slot open.
    card->setInputs({false, false, false, 0});
    // Shown ends at once with the download, while reserved holds the slot's width until the
    // collapse delay has passed.
    EXPECT_FALSE(card->isPrefixShown());
    EXPECT_TRUE(card->isPrefixReserved());
    card->setInputs({false, false, true, 0.1});
    EXPECT_TRUE(card->isPrefixShown());
    // Runs past the collapse that the first ending scheduled: if that still took effect, the slot
    // would close under the running download.
    test::runTimersDueWithin(std::chrono::milliseconds(ModelCard::prefixCollapseMs * 2));
    EXPECT_TRUE(card->isPrefixReserved());

    card->setInputs({false, false, false, 0});
    EXPECT_TRUE(card->isPrefixReserved());
    EXPECT_TRUE(test::waitUntil([&] { return !card->isPrefixReserved(); }));
    EXPECT_EQ(card->capsuleText(), QStringLiteral("1.9 GB"));
    EXPECT_TRUE(card->progressRect().isEmpty());
}

TEST_F(ModelCardTest, a_card_shown_while_downloading_shows_the_amount_without_animation) {
    // Built directly, as makeCard would show it before the hidden state could be checked. The
    // empty callbacks are fine because nothing is clicked.
    ModelCard card(ModelCardDescription::embedding(EmbeddingModel::availableModels().first()), {}, {});
    card.setInputs({false, false, true, 0.5});
    // While hidden, a download reserves nothing yet; show brings the slot in with no wait.
    EXPECT_FALSE(card.isPrefixReserved());
    card.resize(520, card.sizeHint().height());
    card.show();
    EXPECT_TRUE(card.isPrefixReserved());
    // Half of 303 is 151.5, shown rounded up to 152.
    EXPECT_EQ(card.capsuleText(), QStringLiteral("152 MB / 303 MB"));
    card.hide();
    // The download ends while the card is hidden, so the next show finds the slot closed without
    // the collapse delay.
    card.setInputs({});
    card.show();
    EXPECT_FALSE(card.isPrefixReserved());
}

} // namespace
