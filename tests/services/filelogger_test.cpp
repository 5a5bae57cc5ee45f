/*
 * Checks on real files how FileLogger opens, rotates and writes its log. The fixture gives each
 * test its own temporary folder and a manual clock that no test moves, so expected lines can carry
 * the literal time 2026-01-31T09:05:07Z. Logs left by an earlier run are written before the logger
 * is constructed, because start-up rotation and the start line belong to construction. The tests
 * then read the files back while the logger is still alive.
 */
#include "platform/manualclock.h"
#include "services/filelogger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace tarvel;

namespace {

// A file that cannot be opened reads as empty, so a missing log fails the comparison that follows.
QByteArray readAll(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// ASSERT_TRUE needs a function returning void and leaves only this helper: the calling test goes
// on after a failed open.
void writeBytes(const QString &path, qint64 size) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(size, 'x'));
}

struct FileLoggerFixture : ::testing::Test {
    QTemporaryDir root;
    // Initialised from root, so it must stay declared after it. The folder itself is not created
    // here.
    QString logs = QDir(root.path()).filePath(QStringLiteral("Tarvel/logs"));
    ManualClock clock{QDateTime(QDate(2026, 1, 31), QTime(9, 5, 7), Qt::UTC)};
};

TEST_F(FileLoggerFixture, a_first_start_creates_the_folder_and_a_0644_log_that_opens_with_the_start_line) {
    FileLogger logger(logs, clock);
    EXPECT_EQ(readAll(logger.logPath()),
              "[INFO] 2026-01-31T09:05:07Z [logger] === Session started 2026-01-31T09:05:07Z ===\n");
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(logger.logPath()).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0644u);
    EXPECT_FALSE(QFileInfo::exists(logger.previousLogPath()));
}

struct RotationCase {
    qint64 size;
    bool rotates;
};

struct FileLoggerRotation : FileLoggerFixture, ::testing::WithParamInterface<RotationCase> {};

TEST_P(FileLoggerRotation, a_log_over_512000_bytes_moves_aside_at_start) {
    QDir().mkpath(logs);
    // Three bytes mark the older log: the size of app.prev.log later tells whether it was replaced
    // or left alone.
    writeBytes(QDir(logs).filePath(QStringLiteral("app.prev.log")), 3);
    writeBytes(QDir(logs).filePath(QStringLiteral("app.log")), GetParam().size);

    FileLogger logger(logs, clock);
    const QByteArray current = readAll(logger.logPath());
    if (GetParam().rotates) {
        EXPECT_EQ(QFileInfo(logger.previousLogPath()).size(), GetParam().size);
        EXPECT_TRUE(current.startsWith("[INFO] ")) << "a new log starts with the start line";
    } else {
        EXPECT_EQ(QFileInfo(logger.previousLogPath()).size(), 3);
        EXPECT_TRUE(current.startsWith(QByteArray(GetParam().size, 'x')));
        EXPECT_TRUE(current.endsWith("===\n"));
    }
}

// The limit itself still fits: 512000 bytes stay and are appended to, 512001 move aside.
INSTANTIATE_TEST_SUITE_P(Sizes, FileLoggerRotation,
                         ::testing::Values(RotationCase{512000, false}, RotationCase{512001, true}));

TEST_F(FileLoggerFixture, a_long_run_rotates_once_a_line_takes_the_log_over_the_limit) {
    FileLogger logger(logs, clock);
    const QString message(1000, QLatin1Char('m'));
    // Over 600,000 bytes in all: enough to pass the limit once, too few to pass it twice.
    for (int i = 0; i < 600; ++i)
        logger.info(message, QStringLiteral("app"));
    EXPECT_TRUE(QFileInfo::exists(logger.previousLogPath()));
    EXPECT_GT(QFileInfo(logger.previousLogPath()).size(), FileLogger::rotationSize);
    EXPECT_LE(QFileInfo(logger.logPath()).size(), FileLogger::rotationSize);
}

TEST_F(FileLoggerFixture, warnings_carry_the_file_name_and_line_of_the_caller) {
    FileLogger logger(logs, clock);
    // Must stay on the line directly above the call, or the expected number is wrong.
    const int line = __LINE__ + 1;
    logger.warning(QStringLiteral("Remote config fetch failed: offline"), QStringLiteral("app"));
    // The first entry is the start line, the second the warning; the size check guards the index.
    const QList<QByteArray> lines = readAll(logger.logPath()).split('\n');
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines[1], QStringLiteral("[WARN] 2026-01-31T09:05:07Z [app] Remote config fetch failed: offline "
                                       "(filelogger_test.cpp:%1)")
                            .arg(line)
                            .toUtf8());
}

TEST_F(FileLoggerFixture, a_log_that_cannot_be_opened_stays_silent) {
    writeBytes(QDir(root.path()).filePath(QStringLiteral("blocked")), 1); // a file where the folder should be
    FileLogger logger(QDir(root.path()).filePath(QStringLiteral("blocked/logs")), clock);
    logger.info(QStringLiteral("nobody hears this"), QStringLiteral("app"));
    EXPECT_FALSE(QFileInfo::exists(logger.logPath()));
}

} // namespace
