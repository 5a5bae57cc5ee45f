/*
 * Writes, replaces and reads small files in a temporary folder made anew for each test, and checks
 * their bytes, permission bits, error texts and what is left on disk. Files are mostly made by the
 * atomic write itself, then read back through the tested reader or through contentOf, which uses
 * plain QFile and so does not depend on that reader. Failures are provoked for real, by a size
 * limit on the process, a missing folder, or a folder in a file's place.
 */
#include "platform/fileio.h"
#include "support/filemode.h"
#include "support/qtprinters.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

using namespace tarvel;

namespace {

QByteArray contentOf(const QString &path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

// Makes every write past `bytes` fail with EFBIG while alive, even for root, which ignores the
// folder permissions a test would otherwise use to provoke a failure.
class FileSizeLimit final {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &m_previous);
        // Going over the limit also raises SIGXFSZ, whose default action ends the process;
        // ignored, it leaves the write to return its error.
        m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = m_previous;
        // Only the soft limit moves: an unprivileged process could not raise a lowered hard limit
        // again.
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() {
        // The limit goes back before the handler, so that no write can meet the low limit while
        // the signal is deadly again.
        setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_previousHandler);
    }

private:
    rlimit m_previous = {};
    void (*m_previousHandler)(int) = nullptr;
};

} // namespace

TEST(FileIO, writes_and_reads_back_the_exact_bytes) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("state.json"));
    // The explicit length carries the data past its zero byte: 8 bytes up to the line break, the
    // zero, then 4 of "tail" make 13. Without it QByteArray would stop at the zero.
    const QByteArray data("{\"a\":1}\n\0tail", 13);
    ASSERT_TRUE(fileio::writeFileAtomically(path, data).ok());
    const Result<QByteArray> read = fileio::readFile(path, 1024);
    ASSERT_TRUE(read.ok()) << read.error().toStdString();
    EXPECT_EQ(*read, data);

    // Empty data is a valid write: it replaces the 13 bytes with an empty file.
    ASSERT_TRUE(fileio::writeFileAtomically(path, QByteArray()).ok());
    EXPECT_EQ(contentOf(path), QByteArray());
}

TEST(FileIO, a_failed_write_leaves_the_previous_file_and_no_temporary_file) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("state.json"));
    ASSERT_TRUE(fileio::writeFileAtomically(path, "old content").ok());

    VoidResult result = success();
    {
        // The limit covers each regular file the process writes, a redirected test log included,
        // so it ends with this block before anything is checked. 262144 bytes against 4096 make
        // the write fail partway.
        const FileSizeLimit limit(4096);
        result = fileio::writeFileAtomically(path, QByteArray(256 * 1024, 'x'));
    }
    ASSERT_FALSE(result.ok());
    EXPECT_TRUE(result.error().startsWith(QStringLiteral("Cannot write \"%1\": ").arg(path)))
        << result.error().toStdString();
    EXPECT_EQ(contentOf(path), QByteArray("old content"));
    // Hidden entries are listed too, since a leftover temporary file with a leading dot would
    // otherwise go unseen.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList({QStringLiteral("state.json")}));
}

TEST(FileIO, writing_into_a_missing_folder_fails_without_creating_it) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("missing/state.json"));
    EXPECT_FALSE(fileio::writeFileAtomically(path, "x").ok());
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("missing"))));
}

TEST(FileIO, owner_only_mode_applies_to_new_and_replaced_files) {
    QTemporaryDir dir;
    const QString fresh = dir.filePath(QStringLiteral("settings.json"));
    ASSERT_TRUE(fileio::writeFileAtomically(fresh, "token", fileio::ownerOnly).ok());
    EXPECT_EQ(fileMode(fresh), mode_t(0600));

    const QString loose = dir.filePath(QStringLiteral("capture-bridge-runtime.json"));
    ASSERT_TRUE(fileio::writeFileAtomically(loose, "old").ok());
    // Set outright, so that the file starts out readable by others whatever the umask is.
    ASSERT_EQ(::chmod(QFile::encodeName(loose).constData(), 0644), 0);
    ASSERT_TRUE(fileio::writeFileAtomically(loose, "new", fileio::ownerOnly).ok());
    EXPECT_EQ(fileMode(loose), mode_t(0600));
    EXPECT_EQ(contentOf(loose), QByteArray("new"));
}

TEST(FileIO, without_a_mode_a_replaced_file_keeps_its_own) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("libraries.json"));
    ASSERT_TRUE(fileio::writeFileAtomically(path, "old").ok());
    // Under the common umask of 022 a new file would get 0644, so 0640 afterwards shows that the
    // mode was carried over.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    ASSERT_TRUE(fileio::writeFileAtomically(path, "new").ok());
    EXPECT_EQ(fileMode(path), mode_t(0640));
}

TEST(FileIO, reading_refuses_files_over_the_size_limit) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.json"));
    ASSERT_TRUE(fileio::writeFileAtomically(path, QByteArray(100, 'a')).ok());

    // The limit is inclusive: 100 bytes pass at 100 and fail at 99.
    EXPECT_TRUE(fileio::readFile(path, 100).ok());
    const Result<QByteArray> tooLarge = fileio::readFile(path, 99);
    ASSERT_FALSE(tooLarge.ok());
    EXPECT_EQ(tooLarge.error(), QStringLiteral("Cannot read \"%1\": larger than 99 bytes").arg(path));
    EXPECT_FALSE(fileio::readFileIfExists(path, 0).ok());
}

TEST(FileIO, reading_a_pipe_stops_one_byte_past_the_limit) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pipe"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    // A pipe reports no size beforehand, so only the bytes read can show the excess: 64 bytes fit
    // a limit of 64, while at 63 the 64th byte is the one too many.
    for (const auto &[limit, accepted] : {std::pair{qint64(64), true}, std::pair{qint64(63), false}}) {
        // Opening a pipe for writing blocks until a reader opens it, so the writer needs a thread
        // of its own.
        std::unique_ptr<QThread> writer(QThread::create([path] {
            QFile pipe(path);
            if (pipe.open(QIODevice::WriteOnly))
                pipe.write(QByteArray(64, 'p'));
        }));
        writer->start();
        const Result<QByteArray> read = fileio::readFile(path, limit);
        writer->wait();
        EXPECT_EQ(read.ok(), accepted) << "limit " << limit;
        if (read.ok()) {
            EXPECT_EQ(*read, QByteArray(64, 'p'));
        }
    }
}

TEST(FileIO, a_missing_file_is_an_error_for_read_and_nothing_for_read_if_exists) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("absent.json"));
    const Result<QByteArray> read = fileio::readFile(path, 1024);
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error(), QStringLiteral("Cannot read \"%1\": no such file").arg(path));

    const Result<std::optional<QByteArray>> maybe = fileio::readFileIfExists(path, 1024);
    // Absence is a success holding no value, which lets a caller tell it from a failed read.
    ASSERT_TRUE(maybe.ok());
    EXPECT_FALSE(maybe->has_value());
}

TEST(FileIO, a_folder_is_not_readable_as_a_file) {
    QTemporaryDir dir;
    EXPECT_FALSE(fileio::readFile(dir.path(), 1024).ok());
    // The folder exists, so this is an error and not the empty success a missing file gives.
    EXPECT_FALSE(fileio::readFileIfExists(dir.path(), 1024).ok());
}
