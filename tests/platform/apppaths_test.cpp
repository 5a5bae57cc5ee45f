/*
 * Compares the paths given out for data, logs, models and settings with Qt's generic data and
 * config locations, then with a temporary root. A ScopedOverride puts the data and config
 * subfolders of its root in place of those two locations for as long as the object lives.
 * Overrides nest, so each must end before the one around it, which the blocks here ensure.
 */
#include "platform/apppaths.h"
#include "support/qtprinters.h"

#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tarvel;

TEST(AppPaths, the_support_folders_sit_in_the_users_data_folder) {
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    EXPECT_EQ(AppPaths::dataHome(), dataHome);
    EXPECT_EQ(AppPaths::applicationSupport(), dataHome + QStringLiteral("/Tarvel"));
    EXPECT_EQ(AppPaths::formerApplicationSupport(), dataHome + QStringLiteral("/Quarn"));
    EXPECT_EQ(AppPaths::logs(), dataHome + QStringLiteral("/Tarvel/logs"));
    EXPECT_EQ(AppPaths::models(), dataHome + QStringLiteral("/Tarvel/Models"));
    EXPECT_EQ(AppPaths::embeddingModels(), dataHome + QStringLiteral("/Tarvel/EmbeddingModels"));
    EXPECT_EQ(AppPaths::userDefaultsFile(),
              QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                  QStringLiteral("/Tarvel/Tarvel.conf"));
}

TEST(AppPaths, an_override_redirects_every_location_until_it_ends) {
    // Read before the first override begins, so the last check can tell that the system path is
    // back.
    const QString systemSupport = AppPaths::applicationSupport();
    QTemporaryDir first;
    QTemporaryDir second;
    {
        const AppPaths::ScopedOverride outer(first.path());
        EXPECT_EQ(AppPaths::applicationSupport(), first.path() + QStringLiteral("/data/Tarvel"));
        {
            // The inner root wins while both live. When it ends, the outer root must return, not
            // the system one.
            const AppPaths::ScopedOverride inner(second.path());
            EXPECT_EQ(AppPaths::formerApplicationSupport(), second.path() + QStringLiteral("/data/Quarn"));
            EXPECT_EQ(AppPaths::userDefaultsFile(),
                      second.path() + QStringLiteral("/config/Tarvel/Tarvel.conf"));
        }
        EXPECT_EQ(AppPaths::logs(), first.path() + QStringLiteral("/data/Tarvel/logs"));
    }
    EXPECT_EQ(AppPaths::applicationSupport(), systemSupport);
}
