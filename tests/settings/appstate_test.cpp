/*
 * Checks when AppState publishes its fields and how long a toast stays. The regeneration fields
 * are tested on a default-made state; the toast tests use a ManualClock, which they move with
 * advance, so a clearing scheduled by showToast runs at an exact moment without real waiting.
 */
#include "settings/appstate.h"
#include "platform/manualclock.h"
#include "support/qtprinters.h"

#include <QObject>

#include <gtest/gtest.h>

#include <optional>

using namespace tarvel;
using namespace std::chrono_literals;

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
    // Four calls give two entries: a repeat of the current text is dropped, so a caller may set
    // the status at each step without flooding observers.
    EXPECT_EQ(published,
              QStringList({QStringLiteral("Preparing..."), QStringLiteral("Regenerating 1 of 2...")}));
    EXPECT_EQ(state.regenerationStatus.get(), QStringLiteral("Regenerating 1 of 2..."));
}

namespace {

// A state on a manual clock, and what its toast fields read.
struct ToastFixture {
    // Must stay above state, which is built with this clock and so has to be destroyed before it.
    ManualClock clock;
    AppState state{clock};

    std::optional<QString> message() const { return state.toastMessage.get(); }
};

} // namespace

TEST(AppStateTest, a_toast_shows_its_message_and_symbol_for_its_duration) {
    ToastFixture toast;
    toast.state.showToast(QStringLiteral("Copied to clipboard"), QStringLiteral("doc.on.doc"), 3s);
    EXPECT_EQ(toast.message(), QStringLiteral("Copied to clipboard"));
    EXPECT_EQ(toast.state.toastIcon.get(), QStringLiteral("doc.on.doc"));
    // Both sides of the limit are tested: still shown at 2999 ms, cleared at exactly 3000 ms,
    // message and symbol together.
    toast.clock.advance(2999ms);
    EXPECT_EQ(toast.message(), QStringLiteral("Copied to clipboard"));
    toast.clock.advance(1ms);
    EXPECT_EQ(toast.message(), std::nullopt);
    EXPECT_EQ(toast.state.toastIcon.get(), std::nullopt);
}

TEST(AppStateTest, a_newer_toast_stays_for_its_own_duration_and_the_older_clearing_is_withdrawn) {
    ToastFixture toast;
    toast.state.showToast(QStringLiteral("first"), std::nullopt, 3s);
    toast.clock.advance(1s);
    // Shown at 1 s, so it ends at 4 s. The clock then goes to 3 s, 3.999 s and 4 s; if the first
    // toast's clearing were still pending, it would remove this toast at 3 s.
    toast.state.showToast(QStringLiteral("second"), QStringLiteral("checkmark"), 3s);
    toast.clock.advance(2s); // the first toast's end
    EXPECT_EQ(toast.message(), QStringLiteral("second"));
    toast.clock.advance(999ms);
    EXPECT_EQ(toast.message(), QStringLiteral("second"));
    toast.clock.advance(1ms);
    EXPECT_EQ(toast.message(), std::nullopt);
    EXPECT_EQ(toast.clock.pendingCount(), 0);
}

TEST(AppStateTest, a_toast_of_no_duration_clears_on_the_next_turn_and_a_later_toast_still_shows) {
    ToastFixture toast;
    toast.state.showToast(QStringLiteral("gone"), std::nullopt, 0ms);
    EXPECT_EQ(toast.message(), QStringLiteral("gone"));
    // A zero duration does not clear inside showToast; the clearing waits for the clock to run due
    // work, which advancing by 0 ms does.
    toast.clock.advance(0ms);
    EXPECT_EQ(toast.message(), std::nullopt);
    toast.state.showToast(QStringLiteral("again"), std::nullopt, 1s);
    EXPECT_EQ(toast.message(), QStringLiteral("again"));
}

TEST(AppStateTest, assigning_a_field_its_current_value_notifies_nobody) {
    AppState state;
    QObject owner;
    int notified = 0;
    state.isRegeneratingThumbnails.observe(&owner, [&notified](const bool &) { ++notified; });
    state.regenerationProgress.observe(&owner, [&notified](const double &) { ++notified; });
    state.toastIcon.observe(&owner, [&notified](const std::optional<QString> &) { ++notified; });
    // Each value equals the initial one. This differs from AppSettings::resizeOnImport, which
    // publishes an equal value too.
    state.isRegeneratingThumbnails.set(false);
    state.regenerationProgress.set(0.0);
    state.toastIcon.set(std::nullopt);
    EXPECT_EQ(notified, 0);
}
