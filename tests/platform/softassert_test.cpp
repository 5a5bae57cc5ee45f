/*
 * Checks TARVEL_ASSERT, which logs a broken expectation as a Qt warning and then runs the recovery
 * statement passed to it. A message handler installed around the calls collects warnings in a list
 * shared by the tests, and the previous handler is put back before the results are checked.
 */
#include "platform/softassert.h"

#include <QList>
#include <QString>

#include <gtest/gtest.h>

namespace {

QStringList warnings;

void collectWarnings(QtMsgType type, const QMessageLogContext &, const QString &message) {
    if (type == QtWarningMsg)
        warnings.append(message);
}

int assertLine = 0;

int halfOf(int value) {
    // The assertion must stay on the line directly below, because this number is compared with the
    // one in the logged message.
    assertLine = __LINE__ + 1;
    TARVEL_ASSERT(value % 2 == 0, return -1);
    return value / 2;
}

} // namespace

TEST(SoftAssert, a_broken_expectation_is_logged_with_file_and_line_and_recovers) {
    warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(collectWarnings);
    const int result = halfOf(3);
    qInstallMessageHandler(previous);

    EXPECT_EQ(result, -1);
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_EQ(warnings.first(), QStringLiteral("SOFT ASSERT: \"value % 2 == 0\" in %1:%2")
                                    .arg(QString::fromUtf8(__FILE__))
                                    .arg(assertLine));
}

TEST(SoftAssert, a_kept_expectation_runs_no_action_and_logs_nothing) {
    warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(collectWarnings);
    const int result = halfOf(8);
    qInstallMessageHandler(previous);

    EXPECT_EQ(result, 4);
    EXPECT_TRUE(warnings.isEmpty());
}

// The recovery may leave the enclosing loop, which a do-while wrapper inside the macro would swallow.
TEST(SoftAssert, continue_and_break_act_on_the_enclosing_loop) {
    const QtMessageHandler previous = qInstallMessageHandler(collectWarnings);
    QList<int> kept;
    // 1 is kept, -2 is skipped by continue, 3 is kept and 0 breaks out, so 5 is never looked at.
    for (int value : {1, -2, 3, 0, 5}) {
        TARVEL_ASSERT(value != 0, break);
        TARVEL_ASSERT(value > 0, continue);
        kept.append(value);
    }
    qInstallMessageHandler(previous);
    EXPECT_EQ(kept, QList<int>({1, 3}));
}
