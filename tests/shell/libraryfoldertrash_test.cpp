#include "shell/libraryfoldertrash.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "support/immutableflag.h"

#include <gtest/gtest.h>

#include <unistd.h>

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

// The library goes to the trash as one item, whatever else its folder holds: one item to find and put back.
struct SharedFolderCase {
    const char *name;
    QStringList usersFiles;
    // The one item that goes to the trash, relative to the library's folder.
    QString trashedItem;
};

class LibraryFolderTrashShareTest : public LibraryFolderTrashTest,
                                    public ::testing::WithParamInterface<SharedFolderCase> {};

TEST_P(LibraryFolderTrashShareTest, the_library_goes_to_the_trash_as_one_item_and_the_users_files_stay) {
    for (const QString &file : GetParam().usersFiles)
        writeFile(QDir(folder).filePath(file));
    QStringList trashedContent;
    const VoidResult result = moveLibraryFolderToTrash(folder, [&](const QString &path) {
        moved << QDir(folder).relativeFilePath(path);
        QDirIterator files(path, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext())
            trashedContent << QDir(path).relativeFilePath(files.next());
        QDir(path).removeRecursively();
        return success();
    });
    ASSERT_TRUE(result) << result.error().toStdString();

    EXPECT_EQ(moved, QStringList{GetParam().trashedItem});
    trashedContent.sort();
    EXPECT_EQ(trashedContent, (QStringList{QStringLiteral("Library/Assets/2026/12/shot.png"),
                                           QStringLiteral("Library/Thumbnails/shot.jpg"), QStringLiteral("settings.json"),
                                           QStringLiteral("tarvel.sqlite"), QStringLiteral("tarvel.sqlite-shm"),
                                           QStringLiteral("tarvel.sqlite-wal")}));
    for (const QString &file : GetParam().usersFiles)
        EXPECT_TRUE(QFile::exists(QDir(folder).filePath(file))) << file.toStdString();
    EXPECT_EQ(libraryItemsMadeByTarvel(folder), QStringList{});
}

INSTANTIATE_TEST_SUITE_P(
    Folders, LibraryFolderTrashShareTest,
    ::testing::Values(SharedFolderCase{"only_the_library", {}, QStringLiteral(".")},
                      SharedFolderCase{"with_the_users_files",
                                       {QStringLiteral("brief.pdf"), QStringLiteral("refs/inspiration.png")},
                                       QStringLiteral("Tarvel Library")},
                      SharedFolderCase{"with_a_hidden_file", {QStringLiteral(".notes")}, QStringLiteral("Tarvel Library")},
                      SharedFolderCase{"with_a_folder_of_the_same_name",
                                       {QStringLiteral("Tarvel Library/mine.txt")},
                                       QStringLiteral("Tarvel Library 2")}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(LibraryFolderTrashTest, a_trash_that_refuses_is_named_and_the_library_stays_whole_where_it_was) {
    writeFile(QDir(folder).filePath(QStringLiteral("brief.pdf")));
    refused << QStringLiteral("Tarvel Library");
    const VoidResult result = trash();
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().contains(QDir::toNativeSeparators(QDir(folder).filePath(QStringLiteral("Tarvel Library")))));
    EXPECT_TRUE(result.error().contains(QStringLiteral("Read-only file system")));
    EXPECT_TRUE(moved.isEmpty());
    EXPECT_EQ(libraryItemsMadeByTarvel(folder).size(), 5);
    EXPECT_TRUE(QFile::exists(QDir(folder).filePath(QStringLiteral("Library/Assets/2026/12/shot.png"))));
    EXPECT_FALSE(QFileInfo::exists(QDir(folder).filePath(QStringLiteral("Tarvel Library"))));
}

// Makes the folder one that cannot move elsewhere: for a user, by taking away its write permission (a folder
// that moves to another parent changes its own ".." entry); for the superuser, whom permissions do not
// stop, by making it immutable. False where neither can be had.
bool makeUnmovable(const QString &path, bool unmovable) {
    if (::geteuid() != 0)
        return QFile::setPermissions(path, unmovable ? QFileDevice::ReadOwner | QFileDevice::ExeOwner
                                                     : QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                           QFileDevice::ExeOwner);
    return test::setImmutable(path, unmovable);
}

// Delete Library gathers the library's items one by one before the trash takes them. Gathering stops at the
// "Library" folder, the last to move: the items that had moved go back where they were, and nothing goes to
// the trash.
TEST_F(LibraryFolderTrashTest, delete_library_puts_back_what_it_moved_when_gathering_stops_part_way) {
    writeFile(QDir(folder).filePath(QStringLiteral("brief.pdf")));
    const QString library = QDir(folder).filePath(QStringLiteral("Library"));
    if (!makeUnmovable(library, true))
        GTEST_SKIP() << "no way here to make a folder that cannot move";
    const VoidResult result = trash();
    ASSERT_TRUE(makeUnmovable(library, false));

    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().contains(QDir::toNativeSeparators(library))) << result.error().toStdString();
    EXPECT_TRUE(moved.isEmpty());
    EXPECT_EQ(libraryItemsMadeByTarvel(folder).size(), 5) << "every item where it was";
    EXPECT_FALSE(QFileInfo::exists(QDir(folder).filePath(QStringLiteral("Tarvel Library"))));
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
    EXPECT_EQ(QDir(trashFiles).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QStringLiteral("Moodboards")})
        << "the library went to the trash in pieces";
    EXPECT_TRUE(QFileInfo(trashFiles + QStringLiteral("Moodboards/settings.json")).isFile());
    EXPECT_TRUE(QFileInfo(trashFiles + QStringLiteral("Moodboards/Library/Assets/2026/12/shot.png")).isFile());
}

} // namespace
