/*
 * Checks a key-value store that keeps its values in a settings file. Most persistence checks write
 * through one instance and read through a second one on the same path, so that the values have to
 * come back from the file. A change can be read at once from the instance it was set on, and
 * reaches the file through synchronize, the event loop or the end of the instance. The tests also
 * look at the file from outside: its mode, its contents and its inode, which show when and how it
 * was written.
 */
#include "platform/userdefaults.h"
#include "support/filemode.h"
#include "support/qtprinters.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <thread>

using namespace tarvel;

namespace {

class UserDefaultsTest : public ::testing::Test {
protected:
    // Must stay declared before path, whose initialiser calls it: members are initialised in the
    // order of their declaration.
    QTemporaryDir dir;
    // The folders config and Tarvel do not exist when a test begins, so the store has to create
    // them before it can write.
    QString path = dir.filePath(QStringLiteral("config/Tarvel/Tarvel.conf"));
};

} // namespace

TEST_F(UserDefaultsTest, registered_defaults_answer_until_a_value_is_set) {
    UserDefaults defaults(path);
    defaults.registerDefaults(
        {{QStringLiteral("app.webCapture.bridge.enabled"), true},
         {QStringLiteral("app.webCapture.bridge.port"), 48241},
         {QStringLiteral("app.sounds.volume"), 0.5},
         {QStringLiteral("app.webCapture.bridge.token"), QStringLiteral("sprig-hutchy-dowel-quinza")}});
    EXPECT_TRUE(defaults.boolean(QStringLiteral("app.webCapture.bridge.enabled")));
    EXPECT_EQ(defaults.integer(QStringLiteral("app.webCapture.bridge.port")), 48241);
    EXPECT_EQ(defaults.number(QStringLiteral("app.sounds.volume")), 0.5);
    EXPECT_EQ(defaults.string(QStringLiteral("app.webCapture.bridge.token")),
              QStringLiteral("sprig-hutchy-dowel-quinza"));

    // The registered default is true, so reading false afterwards shows that a stored false counts
    // as a value and does not fall back to the default.
    defaults.set(QStringLiteral("app.webCapture.bridge.enabled"), false);
    defaults.set(QStringLiteral("app.webCapture.bridge.port"), 50000);
    EXPECT_FALSE(defaults.boolean(QStringLiteral("app.webCapture.bridge.enabled")));
    EXPECT_EQ(defaults.integer(QStringLiteral("app.webCapture.bridge.port")), 50000);

    // Removing takes away only the stored 50000, and the registered 48241 shows through again.
    defaults.remove(QStringLiteral("app.webCapture.bridge.port"));
    EXPECT_EQ(defaults.integer(QStringLiteral("app.webCapture.bridge.port")), 48241);
    // Registered defaults are not stored.
    EXPECT_EQ(defaults.allKeys(), QStringList({QStringLiteral("app.webCapture.bridge.enabled")}));
}

TEST_F(UserDefaultsTest, keys_without_any_value_read_as_zero_false_or_nothing) {
    UserDefaults defaults(path);
    EXPECT_FALSE(defaults.boolean(QStringLiteral("absent")));
    EXPECT_EQ(defaults.integer(QStringLiteral("absent")), 0);
    EXPECT_EQ(defaults.number(QStringLiteral("absent")), 0.0);
    // Text, data and objects can report that a key is absent, whereas a missing number or Boolean
    // reads the same as a stored 0 or false.
    EXPECT_FALSE(defaults.string(QStringLiteral("absent")).has_value());
    EXPECT_FALSE(defaults.data(QStringLiteral("absent")).has_value());
    EXPECT_FALSE(defaults.object(QStringLiteral("absent")).isValid());
}

TEST_F(UserDefaultsTest, every_type_persists_across_instances) {
    // The length is passed because the first byte is zero, where a constructor without it would
    // stop: 3 raw bytes and the 11 of "@ByteArray(" make 14. QSettings marks encoded values in INI
    // files with such words, so data and text that happen to contain them must come back
    // unchanged.
    const QByteArray bytes("\x00\x01\xfe@ByteArray(", 14);
    {
        UserDefaults defaults(path);
        defaults.set(QStringLiteral("flag"), true);
        defaults.set(QStringLiteral("thumbnailSize"), 180);
        // This is 2^53 + 1, the first whole number a double cannot hold. Passed through a double
        // on its way, it would come back as 9007199254740992.
        defaults.set(QStringLiteral("big"), qint64(9007199254740993));
        // Written with only six significant digits, this would come back as 312.123.
        defaults.set(QStringLiteral("ContentSplitViewController.inspectorWidth"), 312.123456789);
        defaults.set(QStringLiteral("text"), "Hello, world = [x] ; \"quoted\" 💾");
        defaults.set(QStringLiteral("at"), QStringLiteral("@Variant(not really)"));
        defaults.set(QStringLiteral("NSWindow Frame main"), QStringLiteral("0 0 800 600"));
        defaults.set(QStringLiteral("blob"), bytes);
    }
    // The first instance ended without a call to synchronize, so its pending changes must have
    // been written by the end of its life at the latest.
    UserDefaults reopened(path);
    EXPECT_TRUE(reopened.boolean(QStringLiteral("flag")));
    EXPECT_EQ(reopened.integer(QStringLiteral("thumbnailSize")), 180);
    EXPECT_EQ(reopened.integer(QStringLiteral("big")), 9007199254740993);
    EXPECT_EQ(reopened.number(QStringLiteral("ContentSplitViewController.inspectorWidth")), 312.123456789);
    EXPECT_EQ(reopened.string(QStringLiteral("text")), QStringLiteral("Hello, world = [x] ; \"quoted\" 💾"));
    EXPECT_EQ(reopened.string(QStringLiteral("at")), QStringLiteral("@Variant(not really)"));
    EXPECT_EQ(reopened.string(QStringLiteral("NSWindow Frame main")), QStringLiteral("0 0 800 600"));
    EXPECT_EQ(reopened.data(QStringLiteral("blob")), bytes);
    // The blob is not handed out as text: its byte 0xFE never occurs in valid UTF-8.
    EXPECT_FALSE(reopened.string(QStringLiteral("blob")).has_value());
    EXPECT_EQ(reopened.allKeys().size(), 8);
}

TEST_F(UserDefaultsTest, readings_convert_between_text_numbers_and_booleans) {
    UserDefaults defaults(path);
    defaults.set(QStringLiteral("yes"), "YES");
    defaults.set(QStringLiteral("zero"), 0);
    defaults.set(QStringLiteral("seven"), 7);
    defaults.set(QStringLiteral("fraction"), 7.9);
    defaults.set(QStringLiteral("word"), "banana");
    defaults.set(QStringLiteral("flag"), true);
    ASSERT_TRUE(defaults.synchronize());

    // A new instance makes the readings start from what the file holds, not from the types passed
    // to set.
    UserDefaults reopened(path);
    EXPECT_TRUE(reopened.boolean(QStringLiteral("yes")));
    EXPECT_FALSE(reopened.boolean(QStringLiteral("zero")));
    EXPECT_TRUE(reopened.boolean(QStringLiteral("seven")));
    EXPECT_FALSE(reopened.boolean(QStringLiteral("word")));
    // The fraction is cut off, not rounded: 7.9 gives 7, not 8.
    EXPECT_EQ(reopened.integer(QStringLiteral("fraction")), 7);
    EXPECT_EQ(reopened.integer(QStringLiteral("flag")), 1);
    EXPECT_EQ(reopened.integer(QStringLiteral("word")), 0);
    EXPECT_EQ(reopened.number(QStringLiteral("seven")), 7.0);
    EXPECT_EQ(reopened.string(QStringLiteral("seven")), QStringLiteral("7"));
}

TEST_F(UserDefaultsTest, the_file_is_readable_by_its_owner_only) {
    {
        UserDefaults defaults(path);
        defaults.set(QStringLiteral("app.webCapture.bridge.token"), "secret");
        ASSERT_TRUE(defaults.synchronize());
        EXPECT_EQ(fileMode(path), mode_t(0600));
        // Not synchronized, so this change is written later than the check above, and the file
        // must still have its narrow mode after the scope ends.
        defaults.set(QStringLiteral("other"), 1);
    }
    EXPECT_EQ(fileMode(path), mode_t(0600));

    // A file left readable by an earlier run is tightened when opened.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0644), 0);
    UserDefaults reopened(path);
    EXPECT_EQ(fileMode(path), mode_t(0600));
    // A rewrite replaces the file, so the new one needs the mode 0600 as well. The check after
    // opening alone would not show that.
    reopened.set(QStringLiteral("third"), 3);
    ASSERT_TRUE(reopened.synchronize());
    EXPECT_EQ(fileMode(path), mode_t(0600));
    EXPECT_EQ(reopened.string(QStringLiteral("app.webCapture.bridge.token")), QStringLiteral("secret"));
}

TEST_F(UserDefaultsTest, changes_reach_the_file_from_the_event_loop_without_synchronize) {
    UserDefaults defaults(path);
    defaults.set(QStringLiteral("thumbnailSize"), 220);
    QCoreApplication::processEvents();
    // The file is read directly while the instance still lives, so the value cannot have come from
    // a write at the instance's end.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("thumbnailSize=220"));
}

TEST_F(UserDefaultsTest, one_instance_can_be_shared_between_threads) {
    UserDefaults defaults(path);
    constexpr int threadCount = 4;
    constexpr int writesPerThread = 100;
    std::vector<std::unique_ptr<QThread>> threads;
    for (int t = 0; t < threadCount; ++t) {
        // The thread gets its own copy of t, since the loop moves on while it runs. It shares
        // defaults by reference, which holds because every thread is waited for before the test
        // ends.
        threads.emplace_back(QThread::create([&defaults, t] {
            for (int i = 0; i < writesPerThread; ++i) {
                // Each thread has a key of its own, so the final value is 99 for every key however
                // the threads interleave.
                defaults.set(QStringLiteral("thread%1").arg(t), i);
                defaults.integer(QStringLiteral("thread%1").arg(t));
            }
        }));
        threads.back()->start();
    }
    for (int round = 0; round < 50; ++round)
        QCoreApplication::processEvents(); // lets the deferred flush run meanwhile
    // The threads must have ended before synchronize, or late writes could miss the file, and
    // before their QThread objects are destroyed.
    for (const auto &thread : threads)
        thread->wait();
    ASSERT_TRUE(defaults.synchronize());

    UserDefaults reopened(path);
    for (int t = 0; t < threadCount; ++t)
        EXPECT_EQ(reopened.integer(QStringLiteral("thread%1").arg(t)), writesPerThread - 1);
}

namespace {

// The file's identity: a rewrite replaces the file, so it changes.
ino_t fileIdentity(const QString &path) {
    struct stat status {};
    // Zero means that the file could not be examined. The test below rules it out first, since two
    // failed lookups would otherwise compare as the same file.
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_ino : 0;
}

} // namespace

TEST_F(UserDefaultsTest, a_value_the_file_already_holds_is_not_written_again) {
    // Sets one value of each kind, so that the same call can be repeated on a reopened instance
    // and every kind is compared with its stored form.
    const auto setAll = [](UserDefaults &defaults, bool flag, qint64 count, double ratio, const QString &text) {
        defaults.set(QStringLiteral("flag"), flag);
        defaults.set(QStringLiteral("count"), count);
        defaults.set(QStringLiteral("ratio"), ratio);
        defaults.set(QStringLiteral("text"), text);
        defaults.set(QStringLiteral("bytes"), text.toUtf8());
    };
    {
        UserDefaults defaults(path);
        setAll(defaults, true, 259, 0.5, QStringLiteral("tarvel"));
        ASSERT_TRUE(defaults.synchronize());
    }
    const ino_t written = fileIdentity(path);
    ASSERT_NE(written, ino_t(0));

    // Read back from the file (numbers and Booleans as text), then the same values again.
    UserDefaults reopened(path);
    // The number 259 may meet the text "259" here. A comparison that insisted on equal types would
    // take it for a change and replace the file.
    setAll(reopened, true, 259, 0.5, QStringLiteral("tarvel"));
    ASSERT_TRUE(reopened.synchronize());
    EXPECT_EQ(fileIdentity(path), written);

    // A changed value is written.
    reopened.set(QStringLiteral("flag"), false);
    ASSERT_TRUE(reopened.synchronize());
    EXPECT_NE(fileIdentity(path), written);
    EXPECT_FALSE(UserDefaults(path).boolean(QStringLiteral("flag")));
    // Writing the changed flag must carry the untouched values over into the new file.
    EXPECT_EQ(UserDefaults(path).integer(QStringLiteral("count")), 259);
}

namespace {

// Changes the file without going through UserDefaults, as another program would, and gives it a
// chosen modification time. A failed ASSERT leaves only this function: the test is marked as
// failed but its caller goes on.
void writeOutside(const QString &path, const QByteArray &contents, const QDateTime &modified) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(contents), contents.size());
    // Closing writes out buffered contents before the time is set, since a later write would move
    // the modification time again. Opening with ReadWrite afterwards does not truncate.
    file.close();
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
}

} // namespace

TEST_F(UserDefaultsTest, a_read_ahead_on_another_thread_prepares_the_file_and_never_hides_a_later_change) {
    // Joined at once, so the reading happens on another thread but has ended when the lambda
    // returns, which keeps the order of steps below fixed.
    const auto readAhead = [this] { std::thread([this] { UserDefaults::readAhead(path); }).join(); };
    // Read ahead before the file or its folder exist: made as the constructor makes it.
    readAhead();
    EXPECT_EQ(fileMode(path), mode_t(0600));

    const QByteArray read = "[General]\nsize=220\n";
    // A minute back, so that the change dated one second later still lies in the past.
    const QDateTime readTime = QDateTime::currentDateTimeUtc().addSecs(-60);
    writeOutside(path, read, readTime);
    readAhead();
    EXPECT_EQ(UserDefaults(path).integer(QStringLiteral("size")), 220);

    // Written by someone else between the read-ahead and the instance: longer, or as long but newer.
    struct Change {
        QByteArray contents;
        QDateTime modified;
        qint64 expected;
    };
    // The first change differs from the read-ahead file in length alone, 20 bytes against 19 with
    // the same time. The second differs in time alone, 19 bytes and one second newer. Either
    // difference must be enough to drop what was read ahead.
    for (const Change &change : {Change{"[General]\nsize=1440\n", readTime, 1440},
                                 Change{"[General]\nsize=330\n", readTime.addSecs(1), 330}}) {
        // Starts each round from the same known file, since the previous round's instance has
        // added a key of its own.
        writeOutside(path, read, readTime);
        readAhead();
        writeOutside(path, change.contents, change.modified);
        UserDefaults defaults(path);
        EXPECT_EQ(defaults.integer(QStringLiteral("size")), change.expected) << change.contents.constData();

        // The instance's own changes still reach the file from the main thread's event loop.
        defaults.set(QStringLiteral("written"), change.expected);
        QCoreApplication::processEvents();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_TRUE(file.readAll().contains("written=" + QByteArray::number(change.expected)));
    }
}
