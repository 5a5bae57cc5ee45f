/*
 * Takes the MD5 of a file or an open device in chunks and checks the hex text that comes back.
 * Contents from none up to just over two chunks are compared with digests known beforehand or
 * computed in memory in one go. The other tests make opening or reading fail and expect an empty
 * result, so that a caller can tell a failure from the digest of an empty file.
 */
#include "media/filedigest.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tarvel;

namespace {

struct DigestCase {
    QByteArray content;
    const char *digest;
};

class FileDigestTest : public ::testing::TestWithParam<DigestCase> {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    // The file object is local, so leaving the function closes it and flushes its buffer before
    // the caller reads the path.
    QString write(const QByteArray &content) const {
        QFile file(m_dir.filePath(QStringLiteral("content.bin")));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return file.fileName();
    }

    QTemporaryDir m_dir;
};

// Small chunks put the seams in many places: with 3, the 14 bytes of "message digest" come as four
// full chunks and a rest of 2; with 64, the 80 digits come as one and a rest of 16.
TEST_P(FileDigestTest, gives_the_md5_of_the_content_whatever_the_chunk_size) {
    const QString path = write(GetParam().content);
    for (const qint64 chunkSize : {qint64(1), qint64(3), qint64(64), fileDigestChunkSize})
        EXPECT_EQ(md5HexOfFile(path, chunkSize), QString::fromLatin1(GetParam().digest))
            << "chunk " << chunkSize;
}

// Reference digests from RFC 1321's test suite.
INSTANTIATE_TEST_SUITE_P(Rfc1321, FileDigestTest,
                         ::testing::Values(DigestCase{"", "d41d8cd98f00b204e9800998ecf8427e"},
                                           DigestCase{"a", "0cc175b9c0f1b6a831c399e269772661"},
                                           DigestCase{"abc", "900150983cd24fb0d6963f7d28e17f72"},
                                           DigestCase{"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
                                           DigestCase{
                                               "12345678901234567890123456789012345678901234567890123456789"
                                               "012345678901234567890",
                                               "57edf4a22be3c955ac49da2e2107b67a"}));

TEST(FileDigest, reads_files_larger_than_one_chunk) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Two full chunks and a rest of 7 bytes; the loop below fills each byte, so none stays
    // uninitialized.
    QByteArray content(fileDigestChunkSize * 2 + 7, Qt::Uninitialized);
    for (qsizetype i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>((i * 7919) >> 3);
    QFile file(dir.filePath(QStringLiteral("large.bin")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    // Without closing, the last bytes could still sit in the buffer when the path is opened a
    // second time.
    file.close();

    EXPECT_EQ(md5HexOfFile(file.fileName()),
              QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Md5).toHex()));
}

TEST(FileDigest, files_that_cannot_be_opened_give_none) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    EXPECT_FALSE(md5HexOfFile(dir.filePath(QStringLiteral("missing.bin"))));
    EXPECT_FALSE(md5HexOfFile(dir.path()));
}

TEST(FileDigest, a_file_without_read_permission_gives_none) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile unreadable(dir.filePath(QStringLiteral("secret.bin")));
    ASSERT_TRUE(unreadable.open(QIODevice::WriteOnly));
    unreadable.write("x");
    unreadable.close();
    unreadable.setPermissions(QFileDevice::WriteOwner);
    // Some users, such as root, can read the file whatever its mode; there the refusal cannot be
    // provoked.
    if (QFile(unreadable.fileName()).open(QIODevice::ReadOnly))
        GTEST_SKIP() << "running with rights that ignore file modes";
    EXPECT_FALSE(md5HexOfFile(unreadable.fileName()));
}

// Yields its bytes, then fails the way a disk read error does.
class FailingDevice final : public QIODevice {
public:
    explicit FailingDevice(QByteArray before)
        : m_before(std::move(before)) {
        // Unbuffered, so that the reader's requests reach readData() without reading ahead.
        open(ReadOnly | Unbuffered);
    }
    bool isSequential() const override { return true; }

protected:
    // Asked for 16 bytes at a time, 100 bytes come as six times 16 and once 4; the call after that
    // returns -1, which means an error.
    qint64 readData(char *data, qint64 maxSize) override {
        if (m_position == m_before.size())
            return -1;
        const qint64 count = std::min<qint64>(maxSize, m_before.size() - m_position);
        std::copy_n(m_before.constData() + m_position, count, data);
        m_position += count;
        return count;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_before;
    qsizetype m_position = 0;
};

TEST(FileDigest, a_read_error_gives_none_rather_than_a_digest_of_part) {
    FailingDevice device(QByteArray(100, 'a'));
    EXPECT_FALSE(md5HexOfDevice(device, 16));

    // The same bytes and chunk size without the error do give a digest, so the failure alone makes
    // the difference above.
    QBuffer intact;
    intact.setData(QByteArray(100, 'a'));
    ASSERT_TRUE(intact.open(QIODevice::ReadOnly));
    EXPECT_TRUE(md5HexOfDevice(intact, 16));
}

TEST(FileDigest, a_file_whose_read_fails_gives_none) {
    // Opens like a regular file, but reading it at offset 0 fails with EIO.
    const QString failingFile = QStringLiteral("/proc/self/mem");
    if (!QFileInfo(failingFile).isFile())
        GTEST_SKIP() << "needs Linux /proc";
    // The file opens, so unlike a missing path this reaches the read error behind md5HexOfFile().
    EXPECT_FALSE(md5HexOfFile(failingFile));
}

} // namespace
