/*
 * Drives the shell's commands against a real library manager and modal stack, with the screens
 * replaced by small labels. A replacement keeps the callbacks it is handed, and the test then
 * calls them as the user's clicks would, checking the manager's state, the stored settings and the
 * order of the modals. Screens are replaced before the first call of actions(), which builds the
 * object under test once and returns the same one from then on. Effects that follow a modal's
 * closing are awaited with waitUntil().
 */
#include "shell/rootsplitviewactions.h"
#include "openlibraryshellfixture.h"

#include <QLabel>

#include <gtest/gtest.h>

#include <memory>

using namespace tarvel;

namespace {

class RootSplitViewActionsTest : public test::OpenLibraryShellTest {
protected:
    // Built on first use because the manager and the modal stack it refers to exist only after
    // SetUp(), and because a test can then fill in `screens` beforehand.
    RootSplitViewActions &actions() {
        if (!m_actions)
            m_actions = std::make_unique<RootSplitViewActions>(RootSplitViewActions::Dependencies{*manager, *modals, screens});
        return *m_actions;
    }

    RootSplitViewActions::Screens screens;

private:
    std::unique_ptr<RootSplitViewActions> m_actions;
};

TEST_F(RootSplitViewActionsTest, ai_tagging_flips_in_the_open_librarys_settings_and_needs_a_library) {
    // With no library open the flag keeps its default, true. That is also the starting point for
    // the toggles below, which go from true to false and back to true.
    actions().toggleAITagging();
    EXPECT_TRUE(manager->librarySettings.get().enableAITagging) << "nothing is stored without a library";

    const Library library = createLibrary(QStringLiteral("Moodboards"));
    open(library);
    actions().toggleAITagging();
    EXPECT_FALSE(manager->librarySettings.get().enableAITagging);
    // Reads the settings back through LibraryStore, so a toggle that changed only the manager's
    // copy in memory would fail here.
    EXPECT_FALSE(LibraryStore::loadSettings(library).enableAITagging);
    actions().toggleAITagging();
    EXPECT_TRUE(LibraryStore::loadSettings(library).enableAITagging);
}

TEST_F(RootSplitViewActionsTest, the_thumbnail_screen_saves_its_quality_into_the_library_settings) {
    const Library library = createLibrary(QStringLiteral("Moodboards"));
    open(library);
    std::function<VoidResult(ThumbnailQuality)> save;
    std::function<void()> dismiss;
    // Runs inside showThumbnailSettings() and moves both callbacks out, so the test can save and
    // close without a real screen. They stay empty until then, and calling an empty std::function
    // throws.
    screens.thumbnailSettings = [&](const LibrarySettings &settings, auto onSave, auto onDismiss) {
        EXPECT_EQ(settings, manager->librarySettings.get());
        save = std::move(onSave);
        dismiss = std::move(onDismiss);
        return new QLabel(QStringLiteral("quality"));
    };

    actions().showThumbnailSettings();
    // An assertion that ends the test, as the lines below use the card and the captured callbacks,
    // which exist only if the screen was presented.
    ASSERT_EQ(modals->topIdentifier(), QStringLiteral("TarvelThumbnailSettingsModal"));
    EXPECT_EQ(modals->card(QStringLiteral("TarvelThumbnailSettingsModal"))->panelRect().size(), QSize(480, 520));
    EXPECT_TRUE(save(ThumbnailQuality::low).ok());
    EXPECT_EQ(manager->librarySettings.get().thumbnailQuality, ThumbnailQuality::low);
    EXPECT_EQ(LibraryStore::loadSettings(library).thumbnailQuality, ThumbnailQuality::low);
    dismiss();
    // The stack may still hold the modal when the callback returns, so its emptiness is awaited.
    EXPECT_TRUE(waitUntil([&] { return modals->isEmpty(); }));
}

TEST_F(RootSplitViewActionsTest, deleting_a_tag_from_the_manager_asks_above_it_and_keeps_it_open) {
    open(createLibrary(QStringLiteral("Moodboards")));
    const Tag buttons = manager->createTag(QStringLiteral("Buttons"), TagColor::blue);
    std::function<void(const Tag &)> requestDelete;
    QString managerIdentifier;
    // The first argument is left unnamed because this test never closes the tag manager; it has to
    // be still open at the end.
    screens.manageTags = [&](std::function<void()>, const QString &identifier, auto onDelete) {
        managerIdentifier = identifier;
        requestDelete = std::move(onDelete);
        return new QLabel(QStringLiteral("tags"));
    };
    actions().showManageTags();
    EXPECT_EQ(managerIdentifier, QStringLiteral("TarvelManageTagsModal"));

    // The question is found by its own identifier and must be second in the list, above the tag
    // manager, which stays where it was.
    requestDelete(buttons);
    ConfirmationModal *question = shownModal(QStringLiteral("TarvelManageTagsDelete"));
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(modals->identifiers(),
              (QStringList{QStringLiteral("TarvelManageTagsModal"), QStringLiteral("TarvelManageTagsDelete")}));
    EXPECT_EQ(question->options().title, QStringLiteral("Delete tag"));
    EXPECT_EQ(question->options().message,
              QStringLiteral("Are you sure you want to delete \"Buttons\"? This will remove it from all assets."));
    EXPECT_EQ(question->options().confirmVariant, TarvelButtonVariant::danger);
    EXPECT_EQ(question->options().iconName, QStringLiteral("trash"));

    click(question, "cancel");
    // The wait also prepares the second request: it uses the same identifier, and the stack
    // ignores a new modal while one with that identifier is still on it.
    ASSERT_TRUE(waitUntil([&] { return modals->identifiers() == QStringList{QStringLiteral("TarvelManageTagsModal")}; }));
    EXPECT_EQ(manager->tags.get().size(), 1);

    requestDelete(buttons);
    click(shownModal(QStringLiteral("TarvelManageTagsDelete")), "confirm");
    // The deletion is not finished when the click returns, so the tag list is awaited. By then the
    // question must have left the stack, with the tag manager still on it.
    ASSERT_TRUE(waitUntil([&] { return manager->tags.get().isEmpty(); }));
    EXPECT_EQ(modals->identifiers(), QStringList{QStringLiteral("TarvelManageTagsModal")});
}

TEST_F(RootSplitViewActionsTest, open_settings_closes_the_model_prompt_before_the_ai_tab_opens) {
    QStringList events;
    // Records which modals are open at the moment the settings appear. A prompt still on the stack
    // would give "settings AI & Search with TarvelVisionModelRequired"; the expected text ends
    // after "with " because the list is empty by then.
    screens.showSettingsPanel = [&](SettingsTab tab) {
        events << QStringLiteral("settings ") + settingsTabTitles.text(tab) + QStringLiteral(" with ") +
                      modals->identifiers().join(',');
    };
    actions().showVisionModelRequired();
    ConfirmationModal *prompt = shownModal(QStringLiteral("TarvelVisionModelRequired"));
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(prompt->options().title, QStringLiteral("Model not downloaded"));
    EXPECT_EQ(prompt->options().message, QStringLiteral("You need to download an AI model to use this feature."));
    EXPECT_EQ(prompt->options().confirmTitle, QStringLiteral("Open Settings"));
    EXPECT_EQ(prompt->options().confirmVariant, TarvelButtonVariant::primary);
    EXPECT_TRUE(prompt->options().showsCancel);
    EXPECT_EQ(prompt->options().iconAssetBaseName, QStringLiteral("ai"));

    click(prompt, "confirm");
    ASSERT_TRUE(waitUntil([&] { return !events.isEmpty(); }));
    EXPECT_EQ(events, QStringList{QStringLiteral("settings AI & Search with ")});
}

} // namespace
