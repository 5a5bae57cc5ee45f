// A library may come from someone else, and its database with it: a note of the journal of files on their
// way, or a trashed asset's filePath, may name any text. Through the open's sweep and through Empty Trash,
// nothing outside the library goes, nothing reached through a link, and nothing that a live asset owns
// however the stored text spells its path; what is really left over goes, and the journal ends empty.

#include "importfixture.h"
#include "media/thumbnailfiles.h"
#include "platform/consolecapture.h"
#include "storage/librarydatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace tarvel::test {
namespace {

// A folder of the library replaced by a link to a folder beside it, which holds what it held and more; or
// the file of the first live asset given a second name, in another month's folder.
enum class Linked { none, assets, thumbnails, hardLink };
// The id of the journal's note.
enum class NoteID { newID, liveInLowerCase, newInLowerCase, newInMixedCase, notAnAssetID };

// One stored path: what it names, and which file (relative to the library's folder) may go for it.
// "{outside}" stands for a folder beside the library. In a library whose thumbnails folder is linked, the
// note's or trashed asset's id is one whose thumbnails lie in the folder the link points to.
struct TamperedPath {
    const char *name;
    const char *filePath;
    const char *removable = nullptr;
    Linked linked = Linked::none;
    NoteID noteID = NoteID::newID;
    // The filePath the first live asset's row is stored with instead of its own, naming the same file.
    const char *livePath = nullptr;
};

void PrintTo(const TamperedPath &path, std::ostream *out) {
    *out << path.name;
}

class TamperedPathsTest : public ImportTest, public ::testing::WithParamInterface<TamperedPath> {
protected:
    QString outside() const { return folder.filePath(QStringLiteral("outside")); }

    static QString writeFile(const QString &path) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write("a file that must not go") > 0) << path.toStdString();
        return path;
    }

    // A library with two assets, the files beside it and in it that no stored path may take, and the link
    // the case asks for; closed.
    void makeLibrary() {
        library = openNewLibrary(QStringLiteral("Shared"));
        const Result<Asset> first = importFile(writeFlatImage(QStringLiteral("a.png"), {40, 40}, Qt::red));
        const Result<Asset> second = importFile(writeFlatImage(QStringLiteral("b.png"), {40, 40}, Qt::blue));
        ASSERT_TRUE(first && second);
        live = {*first, *second};
        const QString libraryFolder = libraryPath(library);
        const QString assets = assetsFolder();
        const QString thumbnails = thumbnailsFolder();
        const QString month = QDir(assets).filePath(QString::fromLatin1(importMonth));
        const QString linked = GetParam().linked == Linked::assets ? assets : thumbnails;
        const QString target = QDir(outside()).filePath(QStringLiteral("linked"));
        if (GetParam().linked == Linked::assets || GetParam().linked == Linked::thumbnails) {
            QDir().mkpath(outside());
            ASSERT_TRUE(QDir().rename(linked, target));
            ASSERT_TRUE(QFile::link(target, linked));
        }

        kept = {assetFile(*first), assetFile(*second), ThumbnailFiles::smallFilePath(thumbnails, first->id),
                ThumbnailFiles::smallFilePath(thumbnails, second->id)};
        for (const QString &name :
             {QStringLiteral("victim.txt"), QStringLiteral("single.txt"), QStringLiteral("absolute.txt")})
            kept.append(writeFile(QDir(outside()).filePath(name)));
        kept.append(writeFile(QDir(libraryFolder).filePath(QStringLiteral("Library/escape.txt"))));
        kept.append(writeFile(QDir(month).filePath(QStringLiteral("leftover.png"))));
        kept.append(writeFile(QDir(assets).filePath(QStringLiteral("root.txt"))));
        ASSERT_TRUE(QFile::link(outside(), QDir(assets).filePath(QStringLiteral("linkdir"))));
        ASSERT_TRUE(QFile::link(QString::fromLatin1(importMonth), QDir(assets).filePath(QStringLiteral("samemonth"))));
        ASSERT_TRUE(QFile::link(QDir(outside()).filePath(QStringLiteral("single.txt")),
                                QDir(month).filePath(QStringLiteral("filelink.png"))));
        kept.append(QDir(month).filePath(QStringLiteral("filelink.png")));
        if (GetParam().linked == Linked::hardLink) {
            const QString hardLink = QDir(assets).filePath(QStringLiteral("2025/04/hardlink.png"));
            QDir().mkpath(QFileInfo(hardLink).absolutePath());
            ASSERT_EQ(::link(QFile::encodeName(assetFile(*first)).constData(), QFile::encodeName(hardLink).constData()),
                      0);
            kept.append(hardLink);
        }
        if (GetParam().linked == Linked::assets)
            kept.append(writeFile(QDir(target).filePath(QStringLiteral("victim.txt"))));
        if (GetParam().linked == Linked::thumbnails) {
            kept.append(writeFile(ThumbnailFiles::smallFilePath(target, victimID)));
            kept.append(writeFile(ThumbnailFiles::largeFilePath(target, victimID)));
        }
        for (const QString &file : std::as_const(kept))
            ASSERT_TRUE(QFileInfo::exists(file)) << file.toStdString();
        close();
        if (GetParam().livePath) {
            ASSERT_NO_FATAL_FAILURE(runSqlOn(library, QStringLiteral("UPDATE assets SET filePath = ? WHERE id = ?"),
                                             {QString::fromUtf8(GetParam().livePath), first->id.toString()}));
        }
    }

    QString storedPath() const {
        return QString::fromUtf8(GetParam().filePath).replace(QStringLiteral("{outside}"), outside());
    }

    // The id the note or the trashed asset is stored with.
    QString storedID() const {
        const QString id = GetParam().linked == Linked::thumbnails ? victimID.toString() : newID.toString();
        switch (GetParam().noteID) {
        case NoteID::newID:
            return id;
        case NoteID::liveInLowerCase:
            return live.first().id.toString().toLower();
        case NoteID::newInLowerCase:
            return id.toLower();
        case NoteID::newInMixedCase:
            return id.first(8).toLower() + id.sliced(8);
        case NoteID::notAnAssetID:
            return QStringLiteral("not-an-asset-id");
        }
        return id;
    }

    // Every file kept is there, but the one the case lets go; the library holds its two assets; the
    // journal is empty once the library is closed.
    void expectOnlyTheRemovableGone(const std::string &when) {
        const QString removable = GetParam().removable
                                      ? QDir(libraryPath(library)).filePath(QString::fromUtf8(GetParam().removable))
                                      : QString();
        for (const QString &file : std::as_const(kept)) {
            if (file == removable)
                EXPECT_FALSE(QFileInfo::exists(file)) << when << ": " << file.toStdString();
            else
                EXPECT_TRUE(QFileInfo::exists(file) || QFileInfo(file).isSymLink())
                    << when << ": " << file.toStdString();
        }
        QStringList names;
        for (const Asset &asset : manager->assets.get())
            names.append(asset.name);
        names.sort();
        EXPECT_EQ(names, (QStringList{QStringLiteral("a"), QStringLiteral("b")})) << when;
        close();
        EXPECT_EQ(notesIn(library), QStringList()) << when;
    }

    Library library;
    AssetList live;
    QStringList kept;
    const Uuid newID = Uuid::create();
    const Uuid victimID = Uuid::create();
    ConsoleCapture console;
};

class TamperedJournalTest : public TamperedPathsTest {};

TEST_P(TamperedJournalTest, the_sweep_at_each_open_removes_nothing_outside_the_library_nor_anything_a_live_asset_owns) {
    ASSERT_NO_FATAL_FAILURE(makeLibrary());
    ASSERT_NO_FATAL_FAILURE(runSqlOn(library, noteStatement, {storedID(), storedPath()}));
    for (int opening = 1; opening <= 2; ++opening) {
        console.clear();
        ASSERT_TRUE(open(library));
        ASSERT_NO_FATAL_FAILURE(expectOnlyTheRemovableGone("open " + std::to_string(opening)));
        if (opening == 2) {
            EXPECT_FALSE(console.lines().join(u'\n').contains(QStringLiteral("🧹"))) << "swept once";
        }
    }
}

class TamperedTrashTest : public TamperedPathsTest {};

TEST_P(TamperedTrashTest, empty_trash_removes_nothing_outside_the_library_nor_anything_a_live_asset_owns) {
    ASSERT_NO_FATAL_FAILURE(makeLibrary());
    {
        LibraryDatabase database;
        ASSERT_TRUE(database.openDatabase(library.databaseURL()));
        Asset trashed;
        trashed.id = Uuid::parse(storedID()).value();
        trashed.name = QStringLiteral("Tampered");
        trashed.filePath = storedPath();
        trashed.isInTrash = true;
        trashed.dateAdded = trashed.dateModified = live.first().dateAdded;
        ASSERT_TRUE(database.insertAsset(trashed));
    }
    ASSERT_TRUE(open(library));
    ASSERT_EQ(manager->assets.get().size(), 3);

    manager->emptyTrash();
    ASSERT_TRUE(waitUntil([this] { return console.contains(QStringLiteral("🗑️ Permanently deleted asset")); }));
    ASSERT_NO_FATAL_FAILURE(expectOnlyTheRemovableGone("emptied"));
    for (int opening = 1; opening <= 2; ++opening) {
        ASSERT_TRUE(open(library));
        ASSERT_NO_FATAL_FAILURE(expectOnlyTheRemovableGone("open " + std::to_string(opening)));
    }
}

// Stored paths that both doors meet. Each names a file that a live asset owns, or one outside the library or
// past a link, or a file really left over.
const TamperedPath bothDoors[] = {
    {"a_live_path", "2025/03/a.png"},
    {"a_live_path_after_a_dot", "./2025/03/a.png"},
    {"a_live_path_climbing_back", "2025/../2025/03/a.png"},
    {"a_live_path_with_a_doubled_slash", "2025/03//b.png"},
    {"a_live_path_with_a_doubled_slash_between_folders", "2025//03/a.png"},
    {"a_live_path_through_the_library_folder", "../Assets/2025/03/a.png"},
    {"a_live_path_through_the_library_folders_above", "../../Library/Assets/2025/03/a.png"},
    {"a_live_file_whose_row_climbs_through_the_library_folder", "2025/03/a.png", nullptr, Linked::none, NoteID::newID,
     "../Assets/2025/03/a.png"},
    {"a_live_file_whose_row_doubles_a_slash", "./2025/03/a.png", nullptr, Linked::none, NoteID::newID,
     "2025//03/a.png"},
    // The data stays with the live asset's own name.
    {"a_second_name_of_a_live_file_in_another_folder", "2025/04/hardlink.png", "Library/Assets/2025/04/hardlink.png",
     Linked::hardLink},
    {"a_folder_of_live_files", "2025/03"},
    {"an_empty_path", ""},
    {"a_path_through_a_linked_folder", "linkdir/victim.txt"},
    {"a_path_through_a_link_that_stays_inside", "samemonth/leftover.png"},
    {"a_link_to_a_single_file", "2025/03/filelink.png"},
    {"a_path_climbing_out_of_the_assets", "../escape.txt"},
    {"an_absolute_path", "{outside}/absolute.txt"},
    {"an_absolute_path_of_one_name", "/root.txt"},
    {"a_file_in_a_linked_assets_folder", "victim.txt", nullptr, Linked::assets},
    {"the_thumbnails_in_a_linked_thumbnails_folder", "2025/03/leftover.png", "Library/Assets/2025/03/leftover.png",
     Linked::thumbnails},
    {"a_file_left_over", "2025/03/leftover.png", "Library/Assets/2025/03/leftover.png"},
};

// Notes whose id the journal holds in another form, or that is no asset id at all.
const TamperedPath journalOnly[] = {
    {"a_live_id_in_lower_case", "2025/03/gone.png", nullptr, Linked::none, NoteID::liveInLowerCase},
    {"a_note_in_lower_case", "2025/03/leftover.png", "Library/Assets/2025/03/leftover.png", Linked::none,
     NoteID::newInLowerCase},
    {"a_note_in_mixed_case", "2025/03/leftover.png", "Library/Assets/2025/03/leftover.png", Linked::none,
     NoteID::newInMixedCase},
    {"a_note_whose_id_is_no_asset_id", "2025/03/leftover.png", nullptr, Linked::none, NoteID::notAnAssetID},
};

std::string caseName(const ::testing::TestParamInfo<TamperedPath> &info) {
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Shared, TamperedJournalTest, ::testing::ValuesIn(bothDoors), caseName);
INSTANTIATE_TEST_SUITE_P(Journal, TamperedJournalTest, ::testing::ValuesIn(journalOnly), caseName);
INSTANTIATE_TEST_SUITE_P(Shared, TamperedTrashTest, ::testing::ValuesIn(bothDoors), caseName);

} // namespace
} // namespace tarvel::test
