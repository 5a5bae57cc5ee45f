// The notification cards: which show when, what closing them remembers, and where clicks lead.

#include "sidebarfixture.h"

#include "browser/sidebar/sidebarcardstackview.h"
#include "browser/sidebar/sidebarnotificationcards.h"
#include "browser/sidebar/sidebarnotificationcardview.h"
#include "platform/notificationcenter.h"

#include <QCoreApplication>
#include <QGraphicsOpacityEffect>
#include <QImage>
#include <QTest>

namespace tarvel::test {
namespace {

// Each test drives one SidebarNotificationCards through the fields below. The source lambdas
// capture this and read a field when they are called, so changing latest, updateURL or hasModels
// after makeCards is enough for the next refresh or click to see the new value. The cards object
// is a local of the test body, so it is gone before the fields and host it was given.
class SidebarCardsTest : public SidebarTest {
protected:
    std::unique_ptr<SidebarNotificationCards> makeCards() {
        SidebarCardSources sources;
        sources.latestVersion = [this] { return latest; };
        sources.updateURL = [this] { return updateURL; };
        sources.appVersion = QStringLiteral("2.0.0");
        sources.hasDownloadedModels = [this] { return hasModels; };
        sources.openURL = [this](const QUrl &url) { opened.append(url); };
        auto cards = std::make_unique<SidebarNotificationCards>(*settings, NotificationCenter::defaultCenter(),
                                                                sources, &host);
        cards->setupNotificationCards();
        QCoreApplication::processEvents();
        return cards;
    }
    // Lists titles from front to back. No stack gives an empty list, so a caller must check
    // stack() itself where the difference matters.
    static QStringList titles(const SidebarNotificationCards &cards) {
        QStringList titles;
        if (cards.stack())
            for (SidebarNotificationCardView *card : cards.stack()->cards())
                titles.append(card->title());
        return titles;
    }

    QWidget host;
    std::optional<QString> latest;
    std::optional<QString> updateURL;
    // False brings up the model card, so tests about the update card alone set it to true first.
    bool hasModels = false;
    QList<QUrl> opened;
};

TEST_F(SidebarCardsTest, first_launch_shows_the_extension_card_then_the_update_and_model_cards_behind_it) {
    settings->extensionBannerDismissed.set(false);
    // Newer than the fixed appVersion of 2.0.0, which is what makes the update card due.
    latest = QStringLiteral("2.1.0");
    auto cards = makeCards();
    EXPECT_EQ(titles(*cards), QStringList({"Install browser extension", "v2.1.0 is available", "Download an AI model"}));
    EXPECT_EQ(cards->stack()->stackHeight(), 76);
}

TEST_F(SidebarCardsTest, back_cards_show_through_and_the_front_card_is_opaque) {
    settings->extensionBannerDismissed.set(false);
    // With latest left unset there is no update card, so the stack holds the extension card in
    // front and the model card behind it.
    auto cards = makeCards();
    const QList<SidebarNotificationCardView *> shown = cards->stack()->cards();
    ASSERT_EQ(shown.size(), 2);
    // A point inside the card's rounded shape and clear of its text.
    const auto alphaOf = [](SidebarNotificationCardView *card) {
        card->resize(200, SidebarNotificationCardView::cardHeight);
        // Drawn over nothing (no window background), as it lies over the sidebar.
        QImage image(card->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        card->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image.pixelColor(6, SidebarNotificationCardView::cardHeight / 2).alpha();
    };
    EXPECT_EQ(alphaOf(shown[0]), 255);
    // 255 * 0.7 is 178.5, which an 8-bit alpha can't hold, so the tolerance takes up the rounding.
    EXPECT_NEAR(alphaOf(shown[1]), 255 * SidebarNotificationCardView::backCardOpacity, 3);
}

TEST_F(SidebarCardsTest, closing_the_last_card_fades_the_stack_out_before_it_goes) {
    hasModels = true;
    latest = QStringLiteral("2.1.0");
    auto cards = makeCards();
    SidebarCardStackView *stack = cards->stack();
    ASSERT_TRUE(stack);
    int stackChanges = 0;
    // Connected after makeCards, so the signal for the stack's creation is not counted.
    QObject::connect(cards.get(), &SidebarNotificationCards::stackChanged, [&stackChanges] { ++stackChanges; });

    stack->cards().first()->onDismiss();
    // A missing stack also ends the wait. If the stack went too early, the next assertion reports
    // it instead of this lambda calling cards() on null.
    ASSERT_TRUE(waitUntil([&] { return !cards->stack() || cards->stack()->cards().isEmpty(); }));

    ASSERT_EQ(cards->stack(), stack) << "the empty stack stays while it fades";
    EXPECT_TRUE(stack->isFadingOut());
    EXPECT_TRUE(qobject_cast<QGraphicsOpacityEffect *>(stack->graphicsEffect()));
    // The signal belongs to the removal, not to the start of the fade: the count is still 0 here
    // and becomes 1 once stack() is null.
    EXPECT_EQ(stackChanges, 0);
    ASSERT_TRUE(waitUntil([&] { return !cards->stack(); }));
    EXPECT_EQ(stackChanges, 1);

    // The dismissal stored 2.1.0, so only a different version can bring the card back. The old
    // stack is gone by now, and the refresh has to make another.
    latest = QStringLiteral("2.2.0");
    cards->refreshUpdateCard();
    EXPECT_EQ(titles(*cards), QStringList({"v2.2.0 is available"})) << "a later card gets a new stack";
}

TEST_F(SidebarCardsTest, nothing_to_say_makes_no_stack) {
    hasModels = true;
    auto cards = makeCards();
    EXPECT_FALSE(cards->stack());
    EXPECT_FALSE(settings->modelDownloadBannerDismissed.get()); // having a model at launch stores nothing
}

TEST_F(SidebarCardsTest, closing_the_update_card_hides_that_version_for_good_and_a_newer_one_shows_again) {
    hasModels = true;
    latest = QStringLiteral("2.1.0");
    auto cards = makeCards();
    ASSERT_EQ(titles(*cards), QStringList({"v2.1.0 is available"}));
    // A second fetch of the same version keeps its one card.
    cards->refreshUpdateCard();
    EXPECT_EQ(titles(*cards), QStringList({"v2.1.0 is available"}));

    cards->stack()->cards().first()->onDismiss();
    // The version is stored by the dismissal itself, before the fade has run.
    EXPECT_EQ(settings->updateBannerDismissedVersion.get(), QStringLiteral("2.1.0"));
    // The closing stack must be gone before the refresh. Otherwise the check that no stack exists
    // would see the old one fading.
    ASSERT_TRUE(waitUntil([&] { return !cards->stack(); }));
    cards->refreshUpdateCard();
    EXPECT_FALSE(cards->stack());

    latest = QStringLiteral("2.2.0");
    cards->refreshUpdateCard();
    EXPECT_EQ(titles(*cards), QStringList({"v2.2.0 is available"}));
}

TEST_F(SidebarCardsTest, the_update_card_opens_only_https_addresses) {
    hasModels = true;
    latest = QStringLiteral("3.0");
    auto cards = makeCards();
    SidebarNotificationCardView *card = cards->stack()->cards().first();
    // Plain http, a local file, a script and text without a scheme. The address is read when the
    // card is clicked, so one card serves all four.
    for (const char *address : {"http://example.com/update", "file:///etc/passwd", "javascript:alert(1)", "not a url"}) {
        updateURL = QString::fromLatin1(address);
        card->onClick();
    }
    EXPECT_TRUE(opened.isEmpty());
    updateURL = QStringLiteral("https://example.com/update");
    card->onClick();
    EXPECT_EQ(opened, QList<QUrl>({QUrl(QStringLiteral("https://example.com/update"))}));
}

TEST_F(SidebarCardsTest, a_downloaded_model_retires_the_model_card_and_the_flag_keeps_it_away) {
    auto cards = makeCards();
    ASSERT_EQ(titles(*cards), QStringList({"Download an AI model"}));
    hasModels = true;
    cards->refreshModelCard();
    // The refresh that finds a model stores the flag, though the user closed nothing.
    EXPECT_TRUE(settings->modelDownloadBannerDismissed.get());
    ASSERT_TRUE(waitUntil([&] { return !cards->stack(); }));
    // With the model taken away again, only the stored flag can keep the card from returning.
    hasModels = false;
    cards->refreshModelCard();
    EXPECT_FALSE(cards->stack());
}

TEST_F(SidebarCardsTest, dismissals_during_a_fade_are_queued_and_clicks_post_the_settings_requests) {
    settings->extensionBannerDismissed.set(false);
    auto cards = makeCards();
    ASSERT_EQ(titles(*cards), QStringList({"Install browser extension", "Download an AI model"}));
    QStringList posted;
    QObject observer;
    // makeCards handed the cards this same default center, so an observer here hears what they
    // post.
    for (const QString &name : {SidebarNotificationCards::openWebCaptureSettings, SidebarNotificationCards::openAISettings})
        NotificationCenter::defaultCenter().observe(name, &observer,
                                                    [&posted, name](const Notification &) { posted.append(name); });
    cards->stack()->cards().first()->onClick();
    EXPECT_EQ(posted, QStringList({"openWebCaptureSettings"}));

    SidebarCardStackView *stack = cards->stack();
    stack->dismissFrontCard();
    EXPECT_TRUE(stack->isAnimating());
    // The last card is the model card at the back. If a dismissal made during the fade were
    // dropped, this card would stay and the wait below would run out.
    stack->dismissCard(stack->cards().last()); // arrives during the fade
    ASSERT_TRUE(waitUntil([&] { return !cards->stack(); }));
}

} // namespace
} // namespace tarvel::test
