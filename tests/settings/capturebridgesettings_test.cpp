/*
 * Checks the default settings of the web capture bridge and that a changed port and token survive
 * closing and reopening the defaults file.
 */
#include "platform/userdefaults.h"
#include "settings/appsettings.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tarvel;

TEST(CaptureBridgeSettings, defaults_keep_an_installed_extension_working_and_changes_persist) {
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("Tarvel.conf"));
    {
        // The block destroys the settings and then the defaults, so the first object is closed
        // before another opens the same file.
        UserDefaults defaults(file);
        AppSettings settings(defaults);
        EXPECT_TRUE(settings.webCaptureBridgeEnabled.get());
        EXPECT_EQ(settings.webCaptureBridgePort.get(), 48241);
        EXPECT_EQ(settings.webCaptureBridgeToken.get(), QStringLiteral("sprig-hutchy-dowel-quinza"));
        settings.webCaptureBridgePort.set(50000);
        settings.webCaptureBridgeToken.set(QStringLiteral("secret"));
    }
    UserDefaults reopened(file);
    AppSettings settings(reopened);
    EXPECT_EQ(settings.webCaptureBridgePort.get(), 50000);
    EXPECT_EQ(settings.webCaptureBridgeToken.get(), QStringLiteral("secret"));
}
