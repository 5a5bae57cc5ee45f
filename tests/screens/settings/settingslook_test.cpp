#include "settingsscreenfixture.h"

#include "screens/settings/settingscard.h"
#include "support/waituntil.h"

#include <QDir>
#include <QFileInfo>
#include <QScrollArea>
#include <QScrollBar>

using namespace tarvel;
using namespace tarvel::test;

namespace {
struct SettingsLookTest : SettingsScreenTest {};
} // namespace

// Sheets for a person to look at (build/tests/shots/settings-*.png): every tab in light and dark, with no
// library open and with a library whose name runs long.
TEST_F(SettingsLookTest, every_tab_is_drawn_in_light_and_dark_with_and_without_a_library) {
    for (SettingsTab tab : SettingsModal::visibleTabs()) {
        panel->tearDown();
        openSettings(tab);
        lookAt(QStringLiteral("settings-%1-nolibrary").arg(settingsTabTitles.text(tab).section(QLatin1Char(' '), 0, 0)));
    }
    ASSERT_NO_FATAL_FAILURE(openLibrary(
        QStringLiteral("Brand references for the spring campaign and everything after it"), LibraryColor::violet));
    createLibrary(QStringLiteral("Moodboards"));
    for (SettingsTab tab : SettingsModal::visibleTabs()) {
        panel->tearDown();
        openSettings(tab);
        lookAt(QStringLiteral("settings-%1").arg(settingsTabTitles.text(tab).section(QLatin1Char(' '), 0, 0)));
    }
    EXPECT_TRUE(QFileInfo::exists(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("shots/settings-General-dark.png"))));
}

// The cards keep the page's 24 px from the panel's edge on every tab, whether or not the tab scrolls (at the
// smallest window, with a few libraries listed, the Library tab does).
TEST_F(SettingsLookTest, cards_keep_the_same_side_padding_on_every_tab_at_the_smallest_window) {
    window->resize(window->minimumSize());
    ASSERT_NO_FATAL_FAILURE(openLibrary(QStringLiteral("Moodboards")));
    for (int i = 1; i <= 8; ++i)
        createLibrary(QStringLiteral("Archive %1").arg(i));
    for (SettingsTab tab : SettingsModal::visibleTabs()) {
        panel->tearDown();
        SettingsModal &modal = openSettings(tab);
        QCoreApplication::sendPostedEvents();
        if (tab == SettingsTab::library) {
            const auto *area = modal.findChild<QScrollArea *>();
            ASSERT_TRUE(waitUntil([&] {
                QCoreApplication::sendPostedEvents();
                return area->verticalScrollBar()->maximum() > 0;
            })) << "the Library tab should scroll";
        }
        const QList<SettingsCard *> cards = modal.findChildren<SettingsCard *>();
        for (const SettingsCard *card : cards) {
            if (!card->isVisible())
                continue;
            const int right = card->mapTo(&modal, QPoint(card->width(), 0)).x();
            EXPECT_EQ(modal.width() - right, 24) << settingsTabTitles.text(tab).toStdString() << " / "
                                                 << card->title().toStdString();
        }
    }
}
