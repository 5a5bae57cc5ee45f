#include "support/busyglobalpool.h"
#include "support/imagefixtures.h"
#include "importfixture.h"
#include "library/librarybuildthreads.h"
#include "library/librarynotification.h"
#include "library/searchindex.h"
#include "platform/blockingwait.h"
#include "storage/librarydatabase.h"
#include "support/heldthreadpool.h"
#include "support/qtprinters.h"
#include "support/sharedchunks.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

namespace tarvel::test {
namespace {

using namespace std::chrono_literals;

struct Report {
    QString status;
    double fraction = 0;
    bool operator==(const Report &) const = default;
};

void PrintTo(const Report &report, std::ostream *out) {
    *out << '(' << report.status.toStdString() << ", " << report.fraction << ')';
}

class LibraryManagerDuplicatesTest : public ImportTest {
protected:
    QList<DuplicateGroup> findDuplicates() {
        reports.clear();
        return blockingWait(manager->findDuplicates([this](const QString &status, double fraction) {
            // While a file takes long (on a busy machine, or under a sanitizer) the search repeats its last
            // report to show it is alive; a repeat says nothing new.
            const Report report{status, fraction};
            if (reports.isEmpty() || reports.last() != report)
                reports.append(report);
            onReport(status);
        }),
                            30s);
    }

    Asset importBytes(const QString &name, const QByteArray &bytes, const QDateTime &time) {
        workerClock.setTime(time);
        const Result<Asset> asset = importFile(writeSource(name, bytes));
        EXPECT_TRUE(asset);
        return asset ? *asset : Asset{};
    }

    // Assets of no file, each with a digest of its own: a large library whose digests are all known.
    void appendHashedAssets(int count) {
        manager->assets.mutate([count](AssetList &assets) {
            for (int number = 0; number < count; ++number) {
                Asset asset;
                asset.id = Uuid::create();
                asset.fileHash = QString::number(number);
                assets.append(asset);
            }
        });
    }

    Asset current(const Uuid &id) const {
        for (const Asset &asset : manager->assets.get()) {
            if (asset.id == id)
                return asset;
        }
        return {};
    }

    static QString md5(const QByteArray &bytes) {
        return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
    }

    QList<Report> reports;
    std::function<void(const QString &)> onReport = [](const QString &) {
    };
    const QDateTime morning = QDateTime(QDate(2025, 3, 14), QTime(9, 0), Qt::UTC);
};

TEST_F(LibraryManagerDuplicatesTest, identical_files_are_grouped_oldest_first_and_their_digests_stored) {
    openNewLibrary(QStringLiteral("Copies"));
    const QByteArray shared = encoded(busyImage({60, 40}, 1), "png");
    const QByteArray other = encoded(busyImage({60, 40}, 2), "png");
    const Asset newer = importBytes(QStringLiteral("newer.png"), shared, morning.addSecs(7200));
    const Asset older = importBytes(QStringLiteral("older.png"), shared, morning);
    const Asset different = importBytes(QStringLiteral("different.png"), other, morning);
    const Asset trashed = importBytes(QStringLiteral("trashed.png"), shared, morning.addSecs(-60));
    const Asset gone =
        importBytes(QStringLiteral("gone.png"), encoded(busyImage({10, 10}, 3), "png"), morning);
    manager->assets.mutate([&trashed](AssetList &assets) {
        for (qsizetype position = 0; position < assets.size(); ++position)
            assets[position].isInTrash = assets[position].id == trashed.id;
    });
    ASSERT_TRUE(QFile::remove(assetFile(gone)));

    const QList<DuplicateGroup> groups = findDuplicates();

    EXPECT_EQ(reports, QList<Report>({{QStringLiteral("Computing file hashes..."), 0.0},
                                      {QStringLiteral("Computing hashes: 1/4"), 0.25},
                                      {QStringLiteral("Computing hashes: 2/4"), 0.5},
                                      {QStringLiteral("Computing hashes: 3/4"), 0.75},
                                      {QStringLiteral("Computing hashes: 4/4"), 1.0},
                                      {QStringLiteral("Finding duplicates..."), 1.0}}));
    ASSERT_EQ(groups.size(), 1);
    EXPECT_EQ(groups[0].id, md5(shared));
    ASSERT_EQ(groups[0].assets.size(), 2);
    EXPECT_EQ(groups[0].assets[0].id, older.id);
    EXPECT_EQ(groups[0].assets[1].id, newer.id);
    EXPECT_EQ(groups[0].potentialSavings(), newer.fileSize);

    EXPECT_EQ(current(newer.id).fileHash, md5(shared));
    EXPECT_EQ(current(older.id).fileHash, md5(shared));
    EXPECT_EQ(current(different.id).fileHash, md5(other));
    EXPECT_TRUE(current(trashed.id).fileHash.isEmpty());
    EXPECT_TRUE(current(gone.id).fileHash.isEmpty());
    const Result<AssetList> stored = blockingWait(database.fetchAllAssets());
    ASSERT_TRUE(stored);
    for (const Asset &row : *stored)
        EXPECT_EQ(row.fileHash, current(row.id).fileHash) << row.name.toStdString();
    clock.advance(200ms);
    EXPECT_EQ(postsOf(LibraryNotification::libraryAssetsDidChange), 1);

    // Digests are computed once; the file that could not be read is tried again.
    const QList<DuplicateGroup> again = findDuplicates();
    EXPECT_EQ(reports, QList<Report>({{QStringLiteral("Computing file hashes..."), 0.0},
                                      {QStringLiteral("Computing hashes: 1/1"), 1.0},
                                      {QStringLiteral("Finding duplicates..."), 1.0}}));
    EXPECT_EQ(again, groups);
}

TEST_F(LibraryManagerDuplicatesTest, with_every_digest_known_no_file_is_read) {
    openNewLibrary(QStringLiteral("Known"));
    importBytes(QStringLiteral("a.png"), encoded(busyImage({20, 20}, 4), "png"), morning);
    findDuplicates();

    EXPECT_TRUE(findDuplicates().isEmpty());
    EXPECT_EQ(reports, QList<Report>({{QStringLiteral("Finding duplicates..."), 1.0}}));
}

TEST_F(LibraryManagerDuplicatesTest, digests_of_a_library_switched_during_the_search_are_stored_nowhere) {
    const Library first = openNewLibrary(QStringLiteral("First"));
    const Asset asset = importBytes(QStringLiteral("a.png"), encoded(busyImage({20, 20}, 5), "png"), morning);
    // The second library holds a row with the same id, which a digest stored in the wrong place would reach.
    const Library second = makeLibrary(QStringLiteral("Second"));
    QDir().mkpath(libraryPath(second));
    {
        LibraryDatabase stored;
        ASSERT_TRUE(stored.openDatabase(second.databaseURL()));
        ASSERT_TRUE(stored.insertAsset(asset));
    }
    onReport = [&](const QString &status) {
        if (status == QStringLiteral("Computing file hashes...")) {
            ASSERT_TRUE(open(second));
        }
    };

    const QList<DuplicateGroup> groups = findDuplicates();

    EXPECT_TRUE(groups.isEmpty());
    EXPECT_EQ(manager->currentLibrary.get()->id, second.id);
    EXPECT_TRUE(current(asset.id).fileHash.isEmpty());
    EXPECT_TRUE(blockingWait(database.fetchAllAssets())->first().fileHash.isEmpty());
    onReport = [](const QString &) {
    };
    ASSERT_TRUE(open(first));
    EXPECT_TRUE(current(asset.id).fileHash.isEmpty());
}

// Stored digests that agree while the files do not (a file changed after it was hashed) make no
// duplicates: only copies with the bytes of the kept, oldest file stay in a group.
TEST_F(LibraryManagerDuplicatesTest, equal_stored_digests_with_different_bytes_are_no_duplicates) {
    openNewLibrary(QStringLiteral("Stale"));
    const QByteArray shared = encoded(busyImage({30, 30}, 6), "png");
    const Asset kept = importBytes(QStringLiteral("kept.png"), shared, morning);
    const Asset copy = importBytes(QStringLiteral("copy.png"), shared, morning.addSecs(60));
    const Asset changed = importBytes(QStringLiteral("changed.png"), shared, morning.addSecs(120));
    const Asset lonely = importBytes(QStringLiteral("lonely.png"), encoded(busyImage({30, 30}, 7), "png"), morning);
    ASSERT_EQ(findDuplicates().size(), 1);
    // Same size, other bytes: only a comparison of the content tells them apart.
    QByteArray edited = shared;
    edited[edited.size() / 2] = char(edited[edited.size() / 2] ^ 0x5a);
    QFile file(assetFile(changed));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(edited);
    file.close();
    const Asset other = importBytes(QStringLiteral("other.png"), encoded(busyImage({30, 30}, 8), "png"), morning);
    const QString lonelyDigest = current(lonely.id).fileHash;
    manager->assets.mutate([&](AssetList &assets) {
        for (qsizetype position = 0; position < assets.size(); ++position) {
            if (assets[position].id == other.id)
                assets[position].fileHash = lonelyDigest;
        }
    });

    const QList<DuplicateGroup> groups = findDuplicates();
    ASSERT_EQ(groups.size(), 1);
    ASSERT_EQ(groups[0].assets.size(), 2);
    EXPECT_EQ(groups[0].assets[0].id, kept.id);
    EXPECT_EQ(groups[0].assets[1].id, copy.id);
}

// The search neither waits for the global pool nor holds its threads while it hashes: it ends with one
// thread of that pool free (its blocks must not wait for the thread their own task holds) and with none
// (the grid's decodes taking them all), digests computed anew each time.
TEST_F(LibraryManagerDuplicatesTest, a_search_ends_however_busy_the_global_pool_is) {
    openNewLibrary(QStringLiteral("Busy"));
    const QByteArray shared = encoded(busyImage({30, 30}, 9), "png");
    const Asset first = importBytes(QStringLiteral("first.png"), shared, morning);
    const Asset second = importBytes(QStringLiteral("second.png"), shared, morning.addSecs(60));
    importBytes(QStringLiteral("other.png"), encoded(busyImage({30, 30}, 10), "png"), morning);

    for (const int freeThreads : {1, 0}) {
        SCOPED_TRACE(freeThreads);
        manager->assets.mutate([](AssetList &assets) {
            for (qsizetype position = 0; position < assets.size(); ++position)
                assets[position].fileHash.clear();
        });
        const BusyGlobalPool busyPool(freeThreads);
        QList<DuplicateGroup> groups;
        ASSERT_NO_THROW(groups = findDuplicates());

        EXPECT_EQ(reports.size(), 5) << "hashed three files";
        ASSERT_EQ(groups.size(), 1);
        ASSERT_EQ(groups[0].assets.size(), 2);
        EXPECT_EQ(groups[0].assets[0].id, first.id);
        EXPECT_EQ(groups[0].assets[1].id, second.id);
    }
}

// The digests computed are stored while a build holds its copy of the list (the search index's, waiting
// for its turn): the store copies only the chunk of the list that holds the assets it gives a digest.
TEST_F(LibraryManagerDuplicatesTest, storing_the_digests_while_a_build_holds_the_list_copies_only_their_chunk) {
    openNewLibrary(QStringLiteral("Stored"));
    const QByteArray shared = encoded(busyImage({30, 30}, 12), "png");
    const Asset kept = importBytes(QStringLiteral("kept.png"), shared, morning);
    const Asset copy = importBytes(QStringLiteral("copy.png"), shared, morning.addSecs(60));
    appendHashedAssets(20'000);

    const HeldThreadPool builds(searchIndexBuilds());
    (void)manager->searchIndex();
    const AssetList before = manager->assets.get();
    const QList<DuplicateGroup> groups = findDuplicates();
    EXPECT_EQ(sharedChunks(before, manager->assets.get()), before.chunkCount() - 1)
        << "only the chunk of the two assets hashed is copied";
    EXPECT_EQ(current(kept.id).fileHash, md5(shared));
    ASSERT_EQ(groups.size(), 1);
    ASSERT_EQ(groups[0].assets.size(), 2);
    EXPECT_EQ(groups[0].assets[1].id, copy.id);
}

// An edit while the assets are grouped from a copy of the list copies one chunk of the list at most.
TEST_F(LibraryManagerDuplicatesTest, an_edit_while_the_assets_are_grouped_copies_one_chunk) {
    openNewLibrary(QStringLiteral("Grouped"));
    const QByteArray shared = encoded(busyImage({30, 30}, 11), "png");
    const Asset kept = importBytes(QStringLiteral("kept.png"), shared, morning);
    const Asset copy = importBytes(QStringLiteral("copy.png"), shared, morning.addSecs(60));
    findDuplicates(); // every digest known from here on: the search goes straight to the grouping
    appendHashedAssets(20'000);

    QCoro::Task<QList<DuplicateGroup>> search = manager->findDuplicates();
    const AssetList before = manager->assets.get();
    manager->toggleFavorite(before.at(7).id);
    EXPECT_GE(sharedChunks(before, manager->assets.get()), before.chunkCount() - 1) << "one chunk copied at most";

    const QList<DuplicateGroup> groups = blockingWait(std::move(search), 30s);
    ASSERT_EQ(groups.size(), 1);
    ASSERT_EQ(groups[0].assets.size(), 2);
    EXPECT_EQ(groups[0].assets[0].id, kept.id);
    EXPECT_EQ(groups[0].assets[1].id, copy.id);
}

TEST_F(LibraryManagerDuplicatesTest, without_an_open_library_there_are_no_groups_and_no_progress) {
    EXPECT_TRUE(findDuplicates().isEmpty());
    EXPECT_TRUE(reports.isEmpty());
}

} // namespace
} // namespace tarvel::test
