// The sweep at a library's open removes the files that an import or a deletion cut short left noted in the
// library's journal. It must never meet an import still running in this process (the user switched to
// another library and back during it), and the journal is read from the library itself, which may come
// from someone else: nothing outside the library's folders goes, nor anything a live asset owns.

#include "importfixture.h"
#include "media/thumbnailfiles.h"
#include "platform/blockingwait.h"
#include "storage/librarydatabase.h"
#include "support/libraryoperationrun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <chrono>

namespace tarvel::test {
namespace {

using namespace std::chrono_literals;

class LibraryFileSweepTest : public ImportTest {
protected:

    // Runs `statement` on the closed library's database through a connection of its own.
    void runSqlOn(const Library &library, const QString &statement, const QList<SqliteValue> &arguments = {}) {
        LibraryDatabase database;
        ASSERT_TRUE(database.openDatabase(library.databaseURL()));
        const VoidResult ran =
            database.dbPool()->write([&](SqliteConnection &db) { return db.execute(statement, arguments); });
        ASSERT_TRUE(ran) << ran.error().toStdString();
    }

    // The notes of files on their way that the closed library's journal holds, as "id path".
    QStringList notesIn(const Library &library) {
        LibraryDatabase database;
        EXPECT_TRUE(database.openDatabase(library.databaseURL()));
        const Result<QStringList> notes = database.dbPool()->read([](SqliteConnection &db) {
            return db.selectTexts(QStringLiteral("SELECT assetID || ' ' || filePath FROM assetFileJournal"));
        });
        EXPECT_TRUE(notes) << notes.error().toStdString();
        return notes ? *notes : QStringList();
    }

    // `first`, open, holds one asset and its files, now and after it is opened again twice by way of `second`.
    void expectOneAssetWithItsFilesOverReopens(const Library &first, const Library &second) {
        for (int reopen = 0; reopen <= 2; ++reopen) {
            if (reopen > 0) {
                ASSERT_TRUE(open(second));
                ASSERT_TRUE(open(first));
            }
            EXPECT_EQ(manager->assets.get().size(), 1);
            expectEveryFileWithItsAsset();
        }
    }

    // Starts importing `source` and lets it run until its copy lies in the Assets folder, before its
    // thumbnails and its row.
    QCoro::Task<Result<Asset>> importUntilCopied(const QString &source) {
        workerClock.hold();
        QCoro::Task<Result<Asset>> importing = manager->importAsset(QUrl::fromLocalFile(source), {}, false);
        EXPECT_TRUE(waitUntil([this] { return workerClock.isHolding(); }));
        // The look at the time for the month folder, then the one for the asset's dates after the copy.
        workerClock.releaseFor(1);
        EXPECT_TRUE(waitUntil([this] { return workerClock.isHolding(); }));
        return importing;
    }
};

TEST_F(LibraryFileSweepTest, an_import_while_the_user_switches_away_and_back_leaves_no_asset_without_its_file) {
    const Library first = openNewLibrary(QStringLiteral("First"));
    ASSERT_TRUE(importFile(writeFlatImage(QStringLiteral("kept.png"), {40, 40}, Qt::blue)));
    const Library second = makeLibrary(QStringLiteral("Second"));
    const QString copy = QDir(assetsFolder()).filePath(QString::fromLatin1(importMonth) + QStringLiteral("/large.png"));

    QCoro::Task<Result<Asset>> importing =
        importUntilCopied(writeFlatImage(QStringLiteral("large.png"), {60, 40}, Qt::red));
    ASSERT_TRUE(QFileInfo::exists(copy));
    ASSERT_TRUE(open(second));
    ASSERT_TRUE(open(first));
    workerClock.release();
    const Result<Asset> imported = blockingWait(std::move(importing), 30s);

    ASSERT_FALSE(imported) << "the open it began in has ended";
    EXPECT_EQ(imported.error(), QStringLiteral("The library was closed during the import"));
    ASSERT_NO_FATAL_FAILURE(expectOneAssetWithItsFilesOverReopens(first, second));
}

// The library would refuse the import's row once it is open again: the copy and the thumbnails written
// after the switch must not stay behind without an asset, not even until the next open. (The import of an
// ended open gives its files up before it would store its row; were it to try, the refused row would leave
// them to the next open's sweep.)
TEST_F(LibraryFileSweepTest, an_import_whose_row_is_refused_after_a_switch_away_and_back_leaves_no_file_behind) {
    const Library first = openNewLibrary(QStringLiteral("First"));
    ASSERT_TRUE(importFile(writeFlatImage(QStringLiteral("kept.png"), {40, 40}, Qt::blue)));
    const Library second = makeLibrary(QStringLiteral("Second"));

    QCoro::Task<Result<Asset>> importing =
        importUntilCopied(writeFlatImage(QStringLiteral("large.png"), {60, 40}, Qt::red));
    ASSERT_TRUE(open(second));
    ASSERT_NO_FATAL_FAILURE(runSqlOn(first, QStringLiteral("CREATE TRIGGER refuseAssets BEFORE INSERT ON assets "
                                                           "BEGIN SELECT RAISE(ABORT, 'refused'); END")));
    ASSERT_TRUE(open(first));
    workerClock.release();
    const Result<Asset> imported = blockingWait(std::move(importing), 30s);

    ASSERT_FALSE(imported);
    // At once, not at the next open: the open library shows no file without its asset.
    ASSERT_NO_FATAL_FAILURE(expectOneAssetWithItsFilesOverReopens(first, second));
}

// One note in a library's journal that a file was on its way: what it names, and which file (relative to
// the library's folder) the sweep may remove for it. "{outside}" stands for a folder beside the library.
struct TamperedNote {
    const char *name;
    const char *filePath;
    bool liveIDInLowerCase = false; // the note's id is the first live asset's, in lower case; else a new id
    const char *removable = nullptr;
};

void PrintTo(const TamperedNote &note, std::ostream *out) {
    *out << note.name;
}

class TamperedJournalTest : public LibraryFileSweepTest, public ::testing::WithParamInterface<TamperedNote> {
protected:
    QString outside() const { return folder.filePath(QStringLiteral("outside")); }

    static QString writeFile(const QString &path) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write("a file that must not go") > 0) << path.toStdString();
        return path;
    }
};

TEST_P(TamperedJournalTest, removes_nothing_outside_the_library_nor_anything_a_live_asset_owns) {
    const Library library = openNewLibrary(QStringLiteral("Shared"));
    const Result<Asset> first = importFile(writeFlatImage(QStringLiteral("a.png"), {40, 40}, Qt::red));
    const Result<Asset> second = importFile(writeFlatImage(QStringLiteral("b.png"), {40, 40}, Qt::blue));
    ASSERT_TRUE(first && second);
    const QString libraryFolder = libraryPath(library);
    const QString assets = assetsFolder();
    const QString month = QDir(assets).filePath(QString::fromLatin1(importMonth));

    // What must stay, the library's own files and files beside it that links in it reach.
    QStringList files{assetFile(*first), assetFile(*second),
                      ThumbnailFiles::smallFilePath(thumbnailsFolder(), first->id),
                      ThumbnailFiles::smallFilePath(thumbnailsFolder(), second->id)};
    for (const QString &name : {QStringLiteral("victim.txt"), QStringLiteral("single.txt"), QStringLiteral("absolute.txt")})
        files.append(writeFile(QDir(outside()).filePath(name)));
    files.append(writeFile(QDir(libraryFolder).filePath(QStringLiteral("Library/escape.txt"))));
    files.append(writeFile(QDir(month).filePath(QStringLiteral("leftover.png"))));
    ASSERT_TRUE(QFile::link(outside(), QDir(assets).filePath(QStringLiteral("linkdir"))));
    ASSERT_TRUE(QFile::link(QDir(outside()).filePath(QStringLiteral("single.txt")),
                            QDir(month).filePath(QStringLiteral("filelink.png"))));
    files.append(QDir(month).filePath(QStringLiteral("filelink.png")));
    for (const QString &file : std::as_const(files))
        ASSERT_TRUE(QFileInfo::exists(file)) << file.toStdString();
    close();

    const TamperedNote note = GetParam();
    const QString noteID = note.liveIDInLowerCase ? first->id.toString().toLower() : Uuid::create().toString();
    const QString notedPath = QString::fromUtf8(note.filePath).replace(QStringLiteral("{outside}"), outside());
    ASSERT_NO_FATAL_FAILURE(runSqlOn(library,
                                     QStringLiteral("INSERT INTO assetFileJournal (assetID, filePath) VALUES (?, ?)"),
                                     {noteID, notedPath}));

    const QString removable =
        note.removable ? QDir(libraryFolder).filePath(QString::fromUtf8(note.removable)) : QString();
    for (int opening = 1; opening <= 2; ++opening) {
        ASSERT_TRUE(open(library));
        for (const QString &file : std::as_const(files)) {
            if (file == removable)
                EXPECT_FALSE(QFileInfo::exists(file)) << "open " << opening << ": " << file.toStdString();
            else
                EXPECT_TRUE(QFileInfo::exists(file)) << "open " << opening << ": " << file.toStdString();
        }
        EXPECT_EQ(manager->assets.get().size(), 2);
        close();
        // Settled, whether its files went or were not the library's to lose: no later open reads it again.
        EXPECT_EQ(notesIn(library), QStringList()) << "open " << opening;
    }
}

INSTANTIATE_TEST_SUITE_P(
    NotedPaths, TamperedJournalTest,
    ::testing::Values(TamperedNote{"a_live_path", "2025/03/a.png"},
                      TamperedNote{"a_live_path_after_a_dot", "./2025/03/a.png"},
                      TamperedNote{"a_live_path_climbing_back", "2025/../2025/03/a.png"},
                      TamperedNote{"a_live_path_with_a_doubled_slash", "2025/03//b.png"},
                      TamperedNote{"a_path_through_a_linked_folder", "linkdir/victim.txt"},
                      TamperedNote{"a_link_to_a_single_file", "2025/03/filelink.png"},
                      TamperedNote{"a_path_climbing_out_of_the_assets", "../escape.txt"},
                      TamperedNote{"an_absolute_path", "{outside}/absolute.txt"},
                      TamperedNote{"a_live_id_in_lower_case", "2025/03/gone.png", true},
                      TamperedNote{"a_file_a_crash_left", "2025/03/leftover.png", false,
                                   "Library/Assets/2025/03/leftover.png"}),
    [](const ::testing::TestParamInfo<TamperedNote> &info) { return std::string(info.param.name); });

} // namespace
} // namespace tarvel::test
