/*
 * Checks what the web capture settings page shows as its inputs change. Each test sets fixture
 * state (the extension link, whether the bridge runs, its problem text), opens the page through
 * tab(), then reads its widgets. The link decides between install button and badge, and whether
 * the bridge and shortcuts parts exist. Bridge state has to be set before postBridgeStatus(),
 * because the post only prompts the page to look again.
 */
#include "settingsscreenfixture.h"

#include "design/tarvelbutton.h"
#include "screens/settings/keycaplabel.h"
#include "screens/settings/settingscard.h"
#include "screens/settings/tarvelbadge.h"
#include "screens/settings/webcapturesettingstab.h"
#include "services/capturebridgeservice.h"
#include "support/qtprinters.h"

#include <QLabel>
#include <QTest>
#include <QThread>

using namespace tarvel;
using namespace tarvel::test;

namespace {

struct WebCaptureSettingsTabTest : SettingsScreenTest {
    // Tears the panel down before opening it again, so each case in a loop reads a page opened
    // after its link was set. Take the reference anew after every call.
    WebCaptureSettingsTab &tab() {
        panel->tearDown();
        openSettings(SettingsTab::webCapture);
        return *page<WebCaptureSettingsTab>();
    }
    // The claim travels only in the notification and leaves bridgeRunning alone, so a test can
    // make the two disagree.
    void postBridgeStatus(bool claimsRunning) {
        notifications.post(CaptureBridgeService::statusDidChangeNotification, nullptr,
                           {{QStringLiteral("isRunning"), claimsRunning}, {QStringLiteral("port"), 49152}});
    }
};

} // namespace

TEST_F(WebCaptureSettingsTabTest, install_opens_an_https_link_unchanged_and_anything_else_shows_soon) {
    const struct {
        const char *link;
        bool installs;
        bool showsBridge;
    } cases[] = {
        {"https://chromewebstore.google.com/detail/tarvel?hl=en", true, true},
        {"http://example.com/extension", false, true},
        {"file:///etc/passwd", false, true},
        {"not a link", false, true},
        {"", false, false},
    };
    for (const auto &entry : cases) {
        SCOPED_TRACE(entry.link);
        extensionLink.set(QString::fromUtf8(entry.link));
        WebCaptureSettingsTab &extension = tab();
        EXPECT_EQ(extension.installButton() != nullptr, entry.installs);
        EXPECT_EQ(extension.soonBadge() != nullptr, !entry.installs);
        EXPECT_EQ(extension.bridgeStatus() != nullptr, entry.showsBridge);
        EXPECT_EQ(extension.shortcutsCard() != nullptr, entry.showsBridge);
        if (entry.installs) {
            // The comparison below covers the whole list, so it must hold this click's address and
            // nothing earlier.
            openedAddresses.clear();
            QTest::mouseClick(extension.installButton(), Qt::LeftButton);
            EXPECT_EQ(openedAddresses, QList<QUrl>{QUrl(QString::fromUtf8(entry.link))});
        }
    }
}

TEST_F(WebCaptureSettingsTabTest, a_new_link_from_the_remote_configuration_redraws_the_tab) {
    extensionLink.set(QString());
    WebCaptureSettingsTab &extension = tab();
    EXPECT_TRUE(extension.soonBadge());
    // The page is not reopened here; the same reference must show the new widgets.
    extensionLink.set(QStringLiteral("https://chromewebstore.google.com/detail/tarvel"));
    EXPECT_TRUE(extension.installButton());
    EXPECT_TRUE(extension.shortcutsCard());
}

TEST_F(WebCaptureSettingsTabTest, the_bridge_line_follows_the_bridge_not_the_notification) {
    WebCaptureSettingsTab &extension = tab();
    EXPECT_EQ(extension.bridgeStatus()->text(), QStringLiteral("Bridge not running"));
    postBridgeStatus(true);
    EXPECT_EQ(extension.bridgeStatus()->text(), QStringLiteral("Bridge not running")) << "the service decides";

    bridgeRunning = true;
    // Posted from another thread, as the bridge's listener may; heard on the main thread.
    QThread *poster = QThread::create([this] { postBridgeStatus(true); });
    poster->start();
    // A QThread must have finished before it is deleted. The label may still change later than
    // this, hence the polling below.
    poster->wait();
    delete poster;
    ASSERT_TRUE(waitUntil([&] { return extension.bridgeStatus()->text() == QStringLiteral("Bridge running"); }));
    EXPECT_TRUE(extension.bridgeDotShowsRunning());
}

TEST_F(WebCaptureSettingsTabTest, a_bridge_that_could_not_start_says_why) {
    WebCaptureSettingsTab &extension = tab();
    // Set before the post, since the page reads it on hearing the notification. The posted port is
    // 49152, so the 48241 in the label can only come from this text.
    bridgeProblem = QStringLiteral("Port 48241 is in use by another program");
    postBridgeStatus(false);
    EXPECT_EQ(extension.bridgeStatus()->text(),
              QStringLiteral("Bridge not running: Port 48241 is in use by another program"));
    EXPECT_FALSE(extension.bridgeDotShowsRunning());
    lookAt(QStringLiteral("extension-bridge-problem"));

    bridgeProblem.clear();
    bridgeRunning = true;
    postBridgeStatus(true);
    EXPECT_EQ(extension.bridgeStatus()->text(), QStringLiteral("Bridge running"));
}

TEST_F(WebCaptureSettingsTabTest, the_shortcuts_list_one_cap_per_key) {
    WebCaptureSettingsTab &extension = tab();
    QStringList caps;
    for (const KeyCapLabel *cap : extension.shortcutsCard()->findChildren<KeyCapLabel *>())
        caps.append(cap->key());
    // The comparison is ordered and counts caps: a combination drawn in one cap would fail.
    EXPECT_EQ(caps, (QStringList{"Ctrl", "⇧", "M", "1", "2", "Esc"}));
}
