// The library's one rule for its files, as import, reading and removal keep it alike: the library's folder
// may be a link, but below it nothing is written or removed through one, and the user is told in the window
// (a "libraryFilesNotice") whenever a file stays or an import is refused. A name goes unless a live row reads
// its file through it, the row's own name or what its link leads to wherever it lies; a name of a file with
// other names goes, since the data stays with them. Each case goes through the doors the user opens: an
// import, Delete Permanently, Empty Trash, the sweep at an open and Regenerate Thumbnails.

#include "importfixture.h"
#include "library/librarynotification.h"
#include "media/thumbnailfiles.h"
#include "platform/blockingwait.h"
#include "platform/consolecapture.h"
#include "platform/notificationcenter.h"
#include "support/immutableflag.h"
#include "support/libraryoperationrun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include <unistd.h>

namespace tarvel::test {
namespace {


// How the files of an asset are made to go, as the user does it, or as a process that ended left them.
enum class Removal { deletePermanently, emptyTrash, sweep };

std::string removalName(Removal removal) {
    switch (removal) {
    case Removal::deletePermanently:
        return "delete_permanently";
    case Removal::emptyTrash:
        return "empty_trash";
    case Removal::sweep:
        return "the_sweep";
    }
    return {};
}

class LibraryFilesTest : public ImportTest {
protected:
    LibraryFilesTest() {
        notifications.observe(LibraryNotification::libraryFilesNotice, &observer, [this](const Notification &told) {
            notices.append(told.userInfo.value(QStringLiteral("message")).toString());
        });
    }

    // The assets' rows go and their files are to go, by `removal`; `library` is open, and is again after.
    void removeAssets(Removal removal, const Library &library, const QList<Asset> &doomed) {
        QSet<Uuid> ids;
        for (const Asset &asset : doomed)
            ids.insert(asset.id);
        console.clear();
        switch (removal) {
        case Removal::deletePermanently:
            manager->deleteAssetsPermanently(ids);
            break;
        case Removal::emptyTrash:
            manager->moveAssetsToTrash(ids);
            manager->emptyTrash();
            break;
        case Removal::sweep:
            // A process that ended after the rows went, before the files did.
            close();
            for (const Asset &asset : doomed) {
                ASSERT_NO_FATAL_FAILURE(runSqlOn(library, QStringLiteral("DELETE FROM assets WHERE id = ?"),
                                                 {asset.id.toString()}));
                ASSERT_NO_FATAL_FAILURE(runSqlOn(library, noteStatement, {asset.id.toString(), asset.filePath}));
            }
            ASSERT_TRUE(open(library));
            return;
        }
        ASSERT_TRUE(waitUntil([&] {
            return console.lines().count(QStringLiteral("🗑️ Permanently deleted asset")) == doomed.size();
        }));
    }

    // The file's bytes, read as the program reads an asset's file (links followed).
    static QByteArray contentOf(const QString &path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QString libraryFile(const Library &library, const QString &relative) const {
        return QDir(libraryPath(library)).filePath(relative);
    }

    // The asset with this id as the open library's list holds it.
    Asset assetWith(const Uuid &id) const {
        for (const Asset &asset : manager->assets.get()) {
            if (asset.id == id)
                return asset;
        }
        ADD_FAILURE() << "no asset " << id.toString().toStdString();
        return {};
    }

    ConsoleCapture console;
    QStringList notices;
};

// A link that lies at the name an import would give its copy, leading nowhere yet, is an entry all the
// same: the copy takes the next name, and nothing is written through the link.
TEST_F(LibraryFilesTest, an_import_gives_its_copy_another_name_than_a_link_there) {
    openNewLibrary(QStringLiteral("Links"));
    ASSERT_TRUE(importFile(writeFlatImage(QStringLiteral("kept.png"), {40, 40}, Qt::blue)));
    const QString nowhere = folder.filePath(QStringLiteral("nowhere.png"));
    const QString month = QDir(assetsFolder()).filePath(QString::fromLatin1(importMonth));
    ASSERT_TRUE(QFile::link(nowhere, QDir(month).filePath(QStringLiteral("new.png"))));

    const Result<Asset> imported = importFile(writeFlatImage(QStringLiteral("new.png"), {40, 40}, Qt::green));

    ASSERT_TRUE(imported) << imported.error().toStdString();
    EXPECT_EQ(imported->filePath, QString::fromLatin1(importMonth) + QStringLiteral("/new-1.png"));
    EXPECT_FALSE(QFileInfo::exists(nowhere)) << "nothing written through the link";
    EXPECT_TRUE(notices.isEmpty()) << notices.join(u'\n').toStdString();
}

// ---- A folder below the library's folder that is a link ----

// The folder, relative to the library's folder, that is made a link to a folder on "another disk" (beside
// the library), holding what it held.
struct LinkedFolder {
    const char *name;
    const char *folder;
    bool holdsAssetFiles = true; // else it holds thumbnails
};

void PrintTo(const LinkedFolder &linked, std::ostream *out) {
    *out << linked.name;
}

const LinkedFolder linkedFolders[] = {
    {"assets", "Library/Assets"},
    {"year", "Library/Assets/2025"},
    {"month", "Library/Assets/2025/03"},
    {"thumbnails", "Library/Thumbnails", false},
};

class LinkedFolderTest : public LibraryFilesTest {
protected:
    // A library with a live asset and one to remove, whose folder of the case is then made a link.
    void makeLibrary() {
        library = openNewLibrary(QStringLiteral("Linked"));
        const Result<Asset> kept = importFile(writeFlatImage(QStringLiteral("kept.png"), {40, 40}, Qt::blue));
        const Result<Asset> doomed = importFile(writeFlatImage(QStringLiteral("doomed.png"), {40, 40}, Qt::red));
        ASSERT_TRUE(kept && doomed);
        live = *kept;
        gone = *doomed;
        const QString linked = libraryFile(library, QString::fromLatin1(linkedFolder.folder));
        otherDisk = folder.filePath(QStringLiteral("otherdisk"));
        ASSERT_TRUE(QDir().rename(linked, otherDisk));
        ASSERT_TRUE(QFile::link(otherDisk, linked));
        filesOnTheOtherDisk = filesUnder(otherDisk);
    }

    QString sentence() const {
        return QString::fromLatin1(linkedFolder.folder) +
               QStringLiteral(" is a link; keep the whole library on the other disk instead.");
    }
    // The files of the asset to remove that lie behind the link: its copy, or the thumbnails made of it.
    qsizetype filesOfTheGoneBehindTheLink() const {
        const QString copyName = QFileInfo(gone.filePath).fileName();
        return std::count_if(
            filesOnTheOtherDisk.cbegin(), filesOnTheOtherDisk.cend(), [&](const QString &file) {
                return QFileInfo(file).fileName() == copyName || file.contains(gone.id.toString());
            });
    }

    LinkedFolder linkedFolder{};
    Library library;
    Asset live;
    Asset gone;
    QString otherDisk;
    QSet<QString> filesOnTheOtherDisk;
};

class LinkedFolderImportTest : public LinkedFolderTest, public ::testing::WithParamInterface<LinkedFolder> {
protected:
    LinkedFolderImportTest() { linkedFolder = GetParam(); }
};

TEST_P(LinkedFolderImportTest, an_import_that_would_write_through_the_link_is_refused_and_told) {
    ASSERT_NO_FATAL_FAILURE(makeLibrary());
    const Result<Asset> imported = importFile(writeFlatImage(QStringLiteral("new.png"), {40, 40}, Qt::green));

    ASSERT_FALSE(imported) << "written where no removal would clean";
    EXPECT_EQ(imported.error(), sentence());
    EXPECT_EQ(notices, QStringList{sentence()});
    EXPECT_EQ(filesUnder(otherDisk), filesOnTheOtherDisk) << "nothing written on the other disk";
    EXPECT_EQ(manager->assets.get().size(), 2);
}

INSTANTIATE_TEST_SUITE_P(Folders, LinkedFolderImportTest, ::testing::ValuesIn(linkedFolders),
                         [](const auto &info) { return std::string(info.param.name); });

class LinkedFolderRemovalTest : public LinkedFolderTest,
                                public ::testing::WithParamInterface<std::tuple<LinkedFolder, Removal>> {
protected:
    LinkedFolderRemovalTest() { linkedFolder = std::get<0>(GetParam()); }
    Removal removal() const { return std::get<1>(GetParam()); }
};

TEST_P(LinkedFolderRemovalTest, files_behind_the_link_stay_and_the_user_is_told_so) {
    ASSERT_NO_FATAL_FAILURE(makeLibrary());
    ASSERT_NO_FATAL_FAILURE(removeAssets(removal(), library, {gone}));

    // Counted as they are there (a thumbnail size never made is none), and named by their folder.
    const qsizetype stayed = filesOfTheGoneBehindTheLink();
    ASSERT_GT(stayed, 0);
    EXPECT_EQ(notices,
              QStringList{(stayed == 1 ? QStringLiteral("1 file") : QStringLiteral("%1 files").arg(stayed)) +
                          QStringLiteral(" stayed in ") + QString::fromLatin1(linkedFolder.folder) +
                          QStringLiteral(", which is a link; keep the whole library on the other disk "
                                         "instead.")});
    EXPECT_EQ(filesUnder(otherDisk), filesOnTheOtherDisk) << "nothing removed through the link";
    ASSERT_EQ(manager->assets.get().size(), 1);
    EXPECT_FALSE(contentOf(assetFile(live)).isEmpty());
    // What lay outside the linked folder went; the sweep counts no asset whose files partly stayed.
    if (!linkedFolder.holdsAssetFiles) {
        EXPECT_FALSE(QFileInfo::exists(QDir(assetsFolder()).filePath(gone.filePath)));
    }
    EXPECT_FALSE(console.contains(QStringLiteral("🧹")));
}

INSTANTIATE_TEST_SUITE_P(Folders, LinkedFolderRemovalTest,
                         ::testing::Combine(::testing::ValuesIn(linkedFolders),
                                            ::testing::Values(Removal::deletePermanently, Removal::emptyTrash,
                                                              Removal::sweep)),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param).name) + "_through_" +
                                    removalName(std::get<1>(info.param));
                         });

class LinkedThumbnailsTest : public LinkedFolderTest {
protected:
    LinkedThumbnailsTest() { linkedFolder = linkedFolders[3]; }
};

TEST_F(LinkedThumbnailsTest, regenerating_through_a_linked_thumbnails_folder_is_refused_and_told) {
    ASSERT_NO_FATAL_FAILURE(makeLibrary());
    blockingWait(manager->regenerateAllThumbnails(), std::chrono::seconds(30));

    EXPECT_EQ(notices, QStringList{QStringLiteral("Cannot regenerate the thumbnails: ") + sentence()});
    EXPECT_EQ(filesUnder(otherDisk), filesOnTheOtherDisk);
    EXPECT_FALSE(state.isRegeneratingThumbnails.get());
}

// ---- Links and second names among the asset files ----

// How X's and Y's files lie, both in the library, and which of them go.
enum class Layout {
    linkToAnotherMonth,  // X's file is a link to Y's, in another month's folder (what de-duplication leaves)
    linkInTheSameFolder, // the same, beside it
    rowStoredAsALink,    // X's row names a link in another month's folder to its file, which Y's row names too
    secondNameBothGo,    // X's file is a second name (a hard link) of Y's, and both go
    secondNameOneGoes,   // the same, and only Y goes
};

struct LayoutCase {
    const char *name;
    Layout layout;
    bool yFileStays; // Y's name of the file stays (a live row reads through it)
};

void PrintTo(const LayoutCase &layout, std::ostream *out) {
    *out << layout.name;
}

class LayoutTest : public LibraryFilesTest, public ::testing::WithParamInterface<std::tuple<LayoutCase, Removal>> {
protected:
    const LayoutCase &layoutCase() const { return std::get<0>(GetParam()); }
    Removal removal() const { return std::get<1>(GetParam()); }
};

TEST_P(LayoutTest, a_name_goes_unless_a_live_row_reads_through_it) {
    const Library library = openNewLibrary(QStringLiteral("Layouts"));
    const Layout layout = layoutCase().layout;
    Result<Asset> x = importFile(writeFlatImage(QStringLiteral("x.png"), {40, 40}, Qt::blue));
    if (layout == Layout::linkToAnotherMonth || layout == Layout::rowStoredAsALink)
        workerClock.setTime(QDateTime(QDate(2025, 4, 15), QTime(12, 0), Qt::UTC));
    const Result<Asset> y = importFile(writeFlatImage(QStringLiteral("y.png"), {40, 40}, Qt::red));
    ASSERT_TRUE(x && y);
    const QString xFile = assetFile(*x);
    const QString yFile = assetFile(*y);
    const QByteArray yBytes = contentOf(yFile);
    switch (layout) {
    case Layout::linkToAnotherMonth:
        ASSERT_TRUE(QFile::remove(xFile));
        ASSERT_TRUE(QFile::link(yFile, xFile));
        break;
    case Layout::linkInTheSameFolder:
        ASSERT_TRUE(QFile::remove(xFile));
        ASSERT_TRUE(QFile::link(QStringLiteral("y.png"), xFile));
        break;
    case Layout::rowStoredAsALink: {
        // Y's row names X's file; X's row a link beside Y's old file, which leads to it.
        ASSERT_TRUE(QFile::remove(yFile));
        ASSERT_TRUE(QFile::link(QStringLiteral("../03/x.png"), QDir(assetsFolder()).filePath(QStringLiteral("2025/04/xlink.png"))));
        close();
        ASSERT_NO_FATAL_FAILURE(runSqlOn(library, QStringLiteral("UPDATE assets SET filePath = ? WHERE id = ?"),
                                         {QStringLiteral("2025/04/xlink.png"), x->id.toString()}));
        ASSERT_NO_FATAL_FAILURE(runSqlOn(library, QStringLiteral("UPDATE assets SET filePath = ? WHERE id = ?"),
                                         {x->filePath, y->id.toString()}));
        ASSERT_TRUE(open(library));
        break;
    }
    case Layout::secondNameBothGo:
    case Layout::secondNameOneGoes:
        ASSERT_TRUE(QFile::remove(xFile));
        ASSERT_EQ(::link(QFile::encodeName(yFile).constData(), QFile::encodeName(xFile).constData()), 0);
        break;
    }
    const Asset liveX = assetWith(x->id);
    const Asset doomedY = assetWith(y->id);
    const QString yName = QDir(assetsFolder()).filePath(doomedY.filePath);
    const QByteArray liveBytes = contentOf(assetFile(liveX));
    ASSERT_FALSE(liveBytes.isEmpty());

    QList<Asset> doomed{doomedY};
    if (layout == Layout::secondNameBothGo)
        doomed.append(liveX);
    ASSERT_NO_FATAL_FAILURE(removeAssets(removal(), library, doomed));

    if (layout == Layout::secondNameBothGo) {
        EXPECT_FALSE(QFileInfo::exists(xFile)) << "one name of two goes, and then the other";
        EXPECT_FALSE(QFileInfo::exists(yName));
        EXPECT_EQ(notices, QStringList());
        return;
    }
    EXPECT_EQ(contentOf(assetFile(liveX)), liveBytes) << "X still reads its file";
    EXPECT_EQ(QFileInfo::exists(yName), layoutCase().yFileStays);
    if (layoutCase().yFileStays) {
        ASSERT_EQ(notices.size(), 1);
        EXPECT_TRUE(notices.first().startsWith(QStringLiteral("1 file stayed because"))) << notices.first().toStdString();
    } else {
        EXPECT_EQ(notices, QStringList());
    }
    close();
    EXPECT_EQ(notesIn(library), QStringList());
}

const LayoutCase layouts[] = {
    {"a_link_to_the_file_in_another_month", Layout::linkToAnotherMonth, true},
    {"a_link_to_the_file_beside_it", Layout::linkInTheSameFolder, true},
    {"a_live_row_stored_as_a_link_to_the_file", Layout::rowStoredAsALink, true},
    {"a_second_name_of_the_file_both_going", Layout::secondNameBothGo, false},
    {"a_second_name_of_the_file_one_going", Layout::secondNameOneGoes, false},
};

INSTANTIATE_TEST_SUITE_P(Layouts, LayoutTest,
                         ::testing::Combine(::testing::ValuesIn(layouts),
                                            ::testing::Values(Removal::deletePermanently, Removal::emptyTrash,
                                                              Removal::sweep)),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param).name) + "_through_" +
                                    removalName(std::get<1>(info.param));
                         });

// ---- Removals that fail, notes whose folder is gone, and work under way ----

// Makes the file one that cannot be removed now, for a passing reason: its folder read-only for a user,
// the file immutable for the superuser (whom permissions do not stop). False where neither can be had.
bool makeUnremovable(const QString &file, bool unremovable) {
    if (::geteuid() != 0)
        return QFile::setPermissions(QFileInfo(file).path(),
                                     unremovable ? QFileDevice::ReadOwner | QFileDevice::ExeOwner
                                                 : QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                       QFileDevice::ExeOwner);
    return setImmutable(file, unremovable);
}

class PassingFailureTest : public LibraryFilesTest, public ::testing::WithParamInterface<Removal> {};

TEST_P(PassingFailureTest, a_file_that_cannot_go_now_keeps_its_note_and_goes_at_the_next_open) {
    const Library library = openNewLibrary(QStringLiteral("Failing"));
    // A long name, which the sentence names shortly.
    const QString name = QStringLiteral("stuck").repeated(40) + QStringLiteral(".png");
    const Result<Asset> asset = importFile(writeFlatImage(name, {40, 40}, Qt::red));
    ASSERT_TRUE(asset);
    const QString file = assetFile(*asset);
    if (!makeUnremovable(file, true))
        GTEST_SKIP() << "no way here to make a file that cannot be removed";
    ASSERT_NO_FATAL_FAILURE(removeAssets(GetParam(), library, {*asset}));
    const bool stayed = QFileInfo::exists(file);
    ASSERT_TRUE(makeUnremovable(file, false));

    EXPECT_TRUE(stayed);
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices.first().startsWith(QStringLiteral("1 file could not be removed")))
        << notices.first().toStdString();
    EXPECT_LT(notices.first().size(), 200) << notices.first().toStdString();
    close();
    EXPECT_EQ(notesIn(library).size(), 1) << "the note stays for the next open";
    ASSERT_TRUE(open(library));
    EXPECT_FALSE(QFileInfo::exists(file));
    close();
    EXPECT_EQ(notesIn(library), QStringList());
}

INSTANTIATE_TEST_SUITE_P(Removals, PassingFailureTest,
                         ::testing::Values(Removal::deletePermanently, Removal::emptyTrash, Removal::sweep),
                         [](const auto &info) { return removalName(info.param); });

TEST_F(LibraryFilesTest, a_note_whose_folder_is_gone_is_settled_without_a_word) {
    const Library library = openNewLibrary(QStringLiteral("Gone"));
    close();
    ASSERT_NO_FATAL_FAILURE(
        runSqlOn(library, noteStatement, {Uuid::create().toString(), QStringLiteral("2019/01/gone.png")}));
    ASSERT_TRUE(open(library));
    EXPECT_EQ(notices, QStringList()) << "nothing stayed: there was nothing";
    close();
    EXPECT_EQ(notesIn(library), QStringList());
}

// A note of a tampered library that names a path the system takes for none: a name longer than a file's
// may be, or a path longer than the system resolves. No file the program reads or writes lies there: the
// note is settled at the first open without a word, and not tried again at every open.
struct UnresolvableNote {
    const char *name;
    QString filePath;
};

void PrintTo(const UnresolvableNote &note, std::ostream *out) {
    *out << note.name;
}

const UnresolvableNote unresolvableNotes[] = {
    {"a_name_longer_than_a_file_name",
     QStringLiteral("2025/03/") + QString(300, u'a') + QStringLiteral(".png")},
    {"a_path_longer_than_the_system_resolves",
     QStringLiteral("2025/03/") + QStringLiteral("abcdefghi/").repeated(430) + QStringLiteral("x.png")},
};

class UnresolvableNoteTest : public LibraryFilesTest,
                             public ::testing::WithParamInterface<UnresolvableNote> {};

TEST_P(UnresolvableNoteTest, is_settled_at_the_first_open_without_a_word) {
    const Library library = openNewLibrary(QStringLiteral("Tampered"));
    ASSERT_TRUE(importFile(writeFlatImage(QStringLiteral("kept.png"), {40, 40}, Qt::blue)))
        << "the month folder";
    close();
    ASSERT_NO_FATAL_FAILURE(
        runSqlOn(library, noteStatement, {Uuid::create().toString(), GetParam().filePath}));

    for (int opening = 1; opening <= 2; ++opening) {
        ASSERT_TRUE(open(library));
        EXPECT_EQ(notices, QStringList()) << "opening " << opening;
        close();
        EXPECT_EQ(notesIn(library), QStringList()) << "opening " << opening;
    }
}

INSTANTIATE_TEST_SUITE_P(Notes, UnresolvableNoteTest, ::testing::ValuesIn(unresolvableNotes),
                         [](const auto &info) { return std::string(info.param.name); });

// An import still on its way when its library was closed and opened again: the reopen's sweep meets a
// note (another asset's, as a library from elsewhere may hold) naming its copy in another spelling, and
// leaves the copy the import is still reading.
TEST_F(LibraryFilesTest, the_sweep_leaves_the_file_of_an_import_under_way) {
    const Library first = openNewLibrary(QStringLiteral("First"));
    const Library second = makeLibrary(QStringLiteral("Second"));
    const QString copy = QDir(assetsFolder()).filePath(QString::fromLatin1(importMonth) + QStringLiteral("/large.png"));
    workerClock.hold();
    QCoro::Task<Result<Asset>> importing = manager->importAsset(
        QUrl::fromLocalFile(writeFlatImage(QStringLiteral("large.png"), {60, 40}, Qt::red)), {}, false);
    ASSERT_TRUE(waitUntil([this] { return workerClock.isHolding(); }));
    workerClock.releaseFor(1);
    ASSERT_TRUE(waitUntil([this] { return workerClock.isHolding(); }));
    ASSERT_TRUE(QFileInfo::exists(copy));
    ASSERT_TRUE(open(second));
    ASSERT_NO_FATAL_FAILURE(runSqlOn(first, noteStatement,
                                     {Uuid::create().toString(), QString::fromLatin1(importMonth) + QStringLiteral("/./large.png")}));
    ASSERT_TRUE(open(first));

    EXPECT_TRUE(QFileInfo::exists(copy)) << "the import is still reading it";
    workerClock.release();
    EXPECT_FALSE(blockingWait(std::move(importing), std::chrono::seconds(30)));
}

// Empty Trash and then, in the same turn, a switch to another library: the rows are gone from the first
// library, whose list is no longer the one open by the time the files would go. Its files stay, with their
// note, for its next open, which judges them by its own rows.
TEST_F(LibraryFilesTest, a_deletion_whose_library_was_switched_leaves_the_files_to_that_library) {
    const Library first = openNewLibrary(QStringLiteral("First"));
    const Library second = makeLibrary(QStringLiteral("Second"));
    const Result<Asset> kept = importFile(writeFlatImage(QStringLiteral("kept.png"), {40, 40}, Qt::blue));
    const Result<Asset> doomed = importFile(writeFlatImage(QStringLiteral("doomed.png"), {40, 40}, Qt::red));
    ASSERT_TRUE(kept && doomed);
    const QString doomedFile = assetFile(*doomed);

    manager->moveAssetsToTrash({doomed->id});
    manager->emptyTrash();
    ASSERT_TRUE(open(second));
    ASSERT_TRUE(waitUntil([this] { return console.contains(QStringLiteral("🗑️ Permanently deleted asset")); }));
    EXPECT_TRUE(QFileInfo::exists(doomedFile)) << "left to the first library's next open";
    EXPECT_EQ(notesIn(first).size(), 1);

    ASSERT_TRUE(open(first));
    EXPECT_FALSE(QFileInfo::exists(doomedFile));
    EXPECT_TRUE(QFileInfo::exists(assetFile(*kept)));
}

} // namespace
} // namespace tarvel::test
