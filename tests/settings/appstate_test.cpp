#include "settings/appstate.h"
#include "support/qtprinters.h"

#include <QObject>

#include <gtest/gtest.h>

using namespace tarvel;

TEST(AppStateTest, regeneration_fields_start_idle) {
    AppState state;
    EXPECT_FALSE(state.isRegeneratingThumbnails.get());
    EXPECT_EQ(state.regenerationProgress.get(), 0.0);
    EXPECT_TRUE(state.regenerationStatus.get().isEmpty());
}

TEST(AppStateTest, the_status_is_published_only_when_its_text_changes) {
    AppState state;
    QObject owner;
    QStringList published;
    state.regenerationStatus.observe(&owner,
                                     [&published](const QString &status) { published.append(status); });

    state.setRegenerationStatus(QStringLiteral("Preparing..."));
    state.setRegenerationStatus(QStringLiteral("Preparing..."));
    state.setRegenerationStatus(QStringLiteral("Regenerating 1 of 2..."));
    state.setRegenerationStatus(QStringLiteral("Regenerating 1 of 2..."));
    EXPECT_EQ(published,
              QStringList({QStringLiteral("Preparing..."), QStringLiteral("Regenerating 1 of 2...")}));
    EXPECT_EQ(state.regenerationStatus.get(), QStringLiteral("Regenerating 1 of 2..."));
}
