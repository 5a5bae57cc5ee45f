#include "shell/libraryfoldertrash.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tarvel;

namespace {

void writeFile(const QString &path) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write("x");
}

// A library folder as Tarvel leaves it after a run, with the database's log files still there.
struct LibraryFolderTrashTest : ::testing::Test {
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        folder = root.filePath(QStringLiteral("Moodboards"));
        for (const char *name : {"tarvel.sqlite", "tarvel.sqlite-wal", "tarvel.sqlite-shm", "settings.json",
                                 "Library/Assets/2026/12/shot.png", "Library/Thumbnails/shot.jpg"})
            writeFile(QDir(folder).filePath(QString::fromLatin1(name)));
    }

    VoidResult trash() {
        return moveLibraryFolderToTrash(folder, [this](const QString &path) {
            if (refused.contains(QFileInfo(path).fileName()))
                return VoidResult::failure(QStringLiteral("Read-only file system"));
            moved << QDir(folder).relativeFilePath(path);
            QFileInfo(path).isDir() ? QDir(path).removeRecursively() : QFile::remove(path);
            return success();
        });
    }

    QTemporaryDir root;
    QString folder;
    QStringList moved;
    QStringList refused;
};

TEST_F(LibraryFolderTrashTest, only_what_tarvel_made_moves_and_the_users_files_keep_the_folder) {
    writeFile(QDir(folder).filePath(QStringLiteral("brief.pdf")));
    writeFile(QDir(folder).filePath(QStringLiteral("refs/inspiration.png")));

    ASSERT_TRUE(trash());

    EXPECT_EQ(moved, (QStringList{QStringLiteral("tarvel.sqlite"), QStringLiteral("tarvel.sqlite-wal"),
                                  QStringLiteral("tarvel.sqlite-shm"), QStringLiteral("settings.json"),
                                  QStringLiteral("Library")}));
    EXPECT_TRUE(QFile::exists(QDir(folder).filePath(QStringLiteral("brief.pdf"))));
    EXPECT_TRUE(QFile::exists(QDir(folder).filePath(QStringLiteral("refs/inspiration.png"))));
}

TEST_F(LibraryFolderTrashTest, a_folder_left_empty_goes_to_the_trash_as_well) {
    ASSERT_TRUE(trash());
    EXPECT_EQ(moved.last(), QStringLiteral("."));
    EXPECT_FALSE(QFileInfo::exists(folder));
}

TEST_F(LibraryFolderTrashTest, a_hidden_file_of_the_users_also_keeps_the_folder) {
    writeFile(QDir(folder).filePath(QStringLiteral(".notes")));
    ASSERT_TRUE(trash());
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_NE(moved.last(), QStringLiteral("."));
}

TEST_F(LibraryFolderTrashTest, an_item_that_cannot_move_is_named_the_others_still_move_and_the_folder_stays) {
    refused << QStringLiteral("settings.json");
    const VoidResult result = trash();
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().contains(QDir::toNativeSeparators(QDir(folder).filePath(QStringLiteral("settings.json")))));
    EXPECT_TRUE(result.error().contains(QStringLiteral("Read-only file system")));
    EXPECT_TRUE(moved.contains(QStringLiteral("Library")));
    EXPECT_TRUE(QFileInfo(folder).isDir());
}

TEST_F(LibraryFolderTrashTest, a_folder_that_is_gone_is_nothing_to_delete) {
    ASSERT_TRUE(QDir(folder).removeRecursively());
    EXPECT_TRUE(trash());
    EXPECT_TRUE(moved.isEmpty());
}

// Points the home folder and its data folder elsewhere for as long as it lives.
class HomeFolderOverride final {
public:
    explicit HomeFolderOverride(const QString &home)
        : m_home(qgetenv("HOME"))
        , m_dataHome(qgetenv("XDG_DATA_HOME")) {
        qputenv("HOME", QFile::encodeName(home));
        qputenv("XDG_DATA_HOME", QFile::encodeName(home + QStringLiteral("/.local/share")));
    }
    ~HomeFolderOverride() {
        restore("HOME", m_home);
        restore("XDG_DATA_HOME", m_dataHome);
    }

private:
    static void restore(const char *name, const QByteArray &value) {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    QByteArray m_home;
    QByteArray m_dataHome;
};

TEST_F(LibraryFolderTrashTest, the_desktop_trash_receives_the_items) {
    // A home inside the temporary folder: the trash is then the one of that home, on the library's file
    // system, and the user's own trash is never touched.
    const QString home = root.filePath(QStringLiteral("home"));
    QDir().mkpath(home + QStringLiteral("/.local/share"));
    VoidResult result = success();
    {
        const HomeFolderOverride override(home);
        result = moveLibraryFolderToTrash(folder);
    }
    ASSERT_TRUE(result) << result.error().toStdString();
    EXPECT_FALSE(QFileInfo::exists(folder));
    const QString trashFiles = home + QStringLiteral("/.local/share/Trash/files/");
    EXPECT_TRUE(QFileInfo(trashFiles + QStringLiteral("Moodboards")).isDir());
    EXPECT_TRUE(QFileInfo(trashFiles + QStringLiteral("settings.json")).isFile());
    EXPECT_TRUE(QFileInfo(trashFiles + QStringLiteral("Library/Assets/2026/12/shot.png")).isFile());
}

} // namespace
