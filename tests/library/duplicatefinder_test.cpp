/*
 * Covers the search for duplicate files in its three steps: choosing the assets that still need a
 * digest, hashing their files, and grouping assets by equal digest. The grouping tests work on
 * assets made in memory, with makeAsset() setting just the fields the grouping looks at. The
 * hashing tests write real files below a temporary library folder and look at the digests, the
 * progress reports and the stop token. The last test runs the steps in their required order,
 * writing the digests back into the assets before they are grouped.
 */
#include "library/duplicatefinder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tarvel;

namespace {

// A fixed start date: the order of assets depends only on the seconds each test adds to it.
const QDateTime epoch = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
// The digest expected for the empty file in the hashing test: a file without content still counts
// as hashed.
constexpr char emptyDigest[] = "d41d8cd98f00b204e9800998ecf8427e";

// Every call makes a new id, so two assets with the same values can still be told apart in the
// results.
Asset makeAsset(QString hash, qint64 size, int addedSecondsAfterEpoch, bool inTrash = false) {
    Asset asset;
    asset.id = Uuid::create();
    asset.fileHash = std::move(hash);
    asset.fileSize = size;
    asset.dateAdded = epoch.addSecs(addedSecondsAfterEpoch);
    asset.isInTrash = inTrash;
    return asset;
}

// Reduces a group to its ids, so that one comparison checks both its members and their order.
QList<Uuid> idsOf(const DuplicateGroup &group) {
    QList<Uuid> ids;
    for (const Asset &asset : group.assets)
        ids.append(asset.id);
    return ids;
}

TEST(DuplicateGroup, potential_savings_are_the_sizes_of_all_but_the_first) {
    // A single asset has nothing to give up, so the saving is 0.
    EXPECT_EQ((DuplicateGroup{"h", {makeAsset("h", 5, 0)}}.potentialSavings()), 0);
    // The first asset is the one kept, so the saving is 7 + 9 = 16 and its own 5 does not count.
    EXPECT_EQ((DuplicateGroup{"h", {makeAsset("h", 5, 0), makeAsset("h", 7, 1), makeAsset("h", 9, 2)}}
                   .potentialSavings()),
              16);
}

TEST(GroupAssetsByHash, keeps_the_oldest_first_and_saves_the_newer_size) {
    const Asset newer = makeAsset("aa", 300, 60);
    const Asset older = makeAsset("aa", 300, 0);
    const Asset unique = makeAsset("bb", 10, 30);

    // The newer asset is passed first, so the expected order can only come from the dates.
    const QList<DuplicateGroup> groups = groupAssetsByHash({newer, unique, older});

    // The digest "bb" occurs once, and one asset alone makes no group.
    ASSERT_EQ(groups.size(), 1);
    EXPECT_EQ(groups[0].id, "aa");
    EXPECT_EQ(idsOf(groups[0]), (QList<Uuid>{older.id, newer.id}));
    EXPECT_EQ(groups[0].potentialSavings(), 300);
}

TEST(GroupAssetsByHash, orders_groups_by_potential_savings) {
    // Three small files save 2 x 10 = 20, two large ones 1 x 100 = 100. The large group has fewer
    // members and comes later in the list, yet must lead.
    const QList<Asset> assets{makeAsset("small", 10, 0), makeAsset("small", 10, 1), makeAsset("small", 10, 2),
                              makeAsset("large", 100, 3), makeAsset("large", 100, 4)};

    const QList<DuplicateGroup> groups = groupAssetsByHash(assets);

    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups[0].id, "large");
    EXPECT_EQ(groups[0].potentialSavings(), 100);
    EXPECT_EQ(groups[1].id, "small");
    EXPECT_EQ(groups[1].potentialSavings(), 20);
}

TEST(GroupAssetsByHash, ties_keep_list_order) {
    // Same date: list order within the group; same saving: the digest seen first comes first.
    const Asset b1 = makeAsset("b", 50, 0), a1 = makeAsset("a", 50, 0);
    const Asset b2 = makeAsset("b", 50, 0), a2 = makeAsset("a", 50, 0);

    // "b" comes before "a" in the list, so sorting tied groups by digest would fail here, and so
    // would an unstable sort that swaps equal elements.
    const QList<DuplicateGroup> groups = groupAssetsByHash({b1, a1, b2, a2});

    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(idsOf(groups[0]), (QList<Uuid>{b1.id, b2.id}));
    EXPECT_EQ(idsOf(groups[1]), (QList<Uuid>{a1.id, a2.id}));
}

TEST(GroupAssetsByHash, leaves_out_trashed_and_unhashed_assets) {
    // Without its trashed partner the live "same" asset is alone. The two assets without a digest
    // share an empty value, which must not be taken for equal content.
    const QList<Asset> assets{makeAsset("same", 10, 0), makeAsset("same", 10, 1, /*inTrash*/ true),
                              makeAsset("", 10, 2), makeAsset("", 10, 3)};
    EXPECT_TRUE(groupAssetsByHash(assets).isEmpty());
    EXPECT_TRUE(groupAssetsByHash({}).isEmpty());
}

TEST(DuplicateHashCandidates, are_the_live_assets_without_a_digest_in_list_order) {
    Asset first = makeAsset("", 1, 0);
    first.filePath = "2025/03/a.png";
    Asset trashed = makeAsset("", 1, 0, /*inTrash*/ true);
    Asset hashed = makeAsset("cafe", 1, 0);
    Asset second = makeAsset("", 1, 0);
    second.filePath = "2025/04/b.png";

    // A candidate carries just the id and the relative path, which is all the hashing needs; the
    // asset itself stays behind.
    EXPECT_EQ(duplicateHashCandidates({first, trashed, hashed, second}),
              (QList<HashCandidate>{{first.id, first.filePath}, {second.id, second.filePath}}));
}

// Gives each test its own library folder, which QTemporaryDir deletes at the end. Only the month
// folder 2025/03 is made, so files can be written just there.
class HashDuplicateCandidatesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_library.isValid());
        ASSERT_TRUE(QDir(m_library.path()).mkpath(QStringLiteral("Library/Assets/2025/03")));
    }

    QString assetsFolder() const { return m_library.filePath(QStringLiteral("Library/Assets")); }

    // Writes a file under the assets folder and returns a candidate for it.
    HashCandidate candidateFor(const QString &relativePath, const QByteArray &content) {
        // The file is closed and flushed when the function returns, so its whole content is on
        // disk before anything hashes it.
        QFile file(assetsFolder() + QLatin1Char('/') + relativePath);
        // An ASSERT needs a function that returns void, so a failure is only recorded here and the
        // test goes on.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return HashCandidate{Uuid::create(), relativePath};
    }

    QTemporaryDir m_library;
    Uuid m_libraryId = Uuid::create();
};

TEST_F(HashDuplicateCandidatesTest, returns_digests_for_the_library_and_reports_every_candidate) {
    const HashCandidate abc = candidateFor("2025/03/abc.txt", "abc");
    const HashCandidate missing{Uuid::create(), "2025/03/gone.png"};
    const HashCandidate empty = candidateFor("2025/03/empty.bin", "");
    QList<std::pair<QString, double>> reports;

    const LibraryFileHashes computed =
        hashDuplicateCandidates(m_libraryId, assetsFolder(), {abc, missing, empty},
                                [&reports](const QString &status, double fraction) {
                                    reports.append({status, fraction});
                                });

    EXPECT_EQ(computed.libraryId, m_libraryId);
    // The missing file has no entry, so the list is shorter than the candidates and each digest
    // has to be matched by its id.
    EXPECT_EQ(computed.hashes,
              (QList<AssetFileHash>{{abc.id, "900150983cd24fb0d6963f7d28e17f72"}, {empty.id, emptyDigest}}));
    // Progress counts candidates, not digests: the missing file moves it on as well, and the last
    // report reaches 1.0.
    ASSERT_EQ(reports.size(), 3);
    EXPECT_EQ(reports[0].first, "Computing hashes: 1/3");
    EXPECT_DOUBLE_EQ(reports[0].second, 1.0 / 3.0);
    EXPECT_EQ(reports[1].first, "Computing hashes: 2/3");
    EXPECT_DOUBLE_EQ(reports[1].second, 2.0 / 3.0);
    EXPECT_EQ(reports[2].first, "Computing hashes: 3/3");
    EXPECT_DOUBLE_EQ(reports[2].second, 1.0);
}

// Files are hashed several at once; digests and reports still follow the candidates' order, whatever
// order the files finish in (large and small ones mixed, some missing).
TEST_F(HashDuplicateCandidatesTest, many_files_keep_candidate_order_in_digests_and_reports) {
    QList<HashCandidate> candidates;
    QList<AssetFileHash> expected;
    for (int i = 0; i < 60; ++i) {
        const QString path = QStringLiteral("2025/03/file%1.bin").arg(i);
        // Leaves out 3, 10, 17 and so on up to 59: nine of the 60 files are missing, so 51 digests
        // are expected.
        if (i % 7 == 3) {
            candidates.append(HashCandidate{Uuid::create(), path}); // never written
            continue;
        }
        // Every fifth file that exists has 3,000,000 bytes and the others at most 69, so small
        // files tend to finish before large ones that started earlier.
        const qsizetype size = i % 5 == 0 ? 3'000'000 : 10 + i;
        // The contents all differ, so a digest that lands on the wrong candidate cannot go
        // unnoticed.
        const QByteArray content = QByteArray(size, char('a' + i % 26)) + QByteArray::number(i);
        candidates.append(candidateFor(path, content));
        expected.append(
            {candidates.last().id,
             QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Md5).toHex())});
    }
    QStringList reports;
    const LibraryFileHashes computed =
        hashDuplicateCandidates(m_libraryId, assetsFolder(), candidates,
                                [&reports](const QString &status, double) { reports.append(status); });

    EXPECT_EQ(computed.hashes, expected);
    // A slow file may have the report before it repeated (or "0/60" when it is the first).
    reports.removeDuplicates();
    reports.removeAll(QStringLiteral("Computing hashes: 0/60"));
    // What remains must be one report per candidate, the missing ones included, counting up from
    // 1/60 to 60/60 without a gap.
    ASSERT_EQ(reports.size(), candidates.size());
    for (qsizetype i = 0; i < reports.size(); ++i)
        EXPECT_EQ(reports[i], QStringLiteral("Computing hashes: %1/60").arg(i + 1));
}

TEST_F(HashDuplicateCandidatesTest, never_reads_outside_the_assets_folder) {
    QFile outside(m_library.filePath(QStringLiteral("outside.txt")));
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.write("private");
    // Closing writes the content out, so the file really is there to be found and an empty result
    // cannot be put down to a missing one.
    outside.close();

    // From Library/Assets, two steps up lead to the library folder, where the file lies; the
    // second path first enters 2025 and leaves it again. Then follow an absolute path, an empty
    // one and a folder instead of a file. None of them may give a digest.
    const QList<HashCandidate> escaping{{Uuid::create(), "../../outside.txt"},
                                        {Uuid::create(), "2025/../../../outside.txt"},
                                        {Uuid::create(), outside.fileName()},
                                        {Uuid::create(), ""},
                                        {Uuid::create(), "2025/03"}};
    EXPECT_TRUE(hashDuplicateCandidates(m_libraryId, assetsFolder(), escaping).hashes.isEmpty());
}

TEST_F(HashDuplicateCandidatesTest, a_stop_request_ends_with_the_digests_so_far) {
    const HashCandidate first = candidateFor("2025/03/one.txt", "1");
    const HashCandidate second = candidateFor("2025/03/two.txt", "2");
    std::stop_source stop;

    // The progress callback itself asks for the stop, so the request arrives while the run is
    // under way. The digest already made for the first file is kept, and the second file gets
    // none.
    const LibraryFileHashes computed = hashDuplicateCandidates(
        m_libraryId, assetsFolder(), {first, second},
        [&stop](const QString &, double) { stop.request_stop(); }, stop.get_token());

    ASSERT_EQ(computed.hashes.size(), 1);
    EXPECT_EQ(computed.hashes[0].assetId, first.id);
}

TEST_F(HashDuplicateCandidatesTest, identical_files_end_in_one_group_and_their_trashed_copy_in_none) {
    Asset newer = makeAsset("", 4, 100);
    // Only the path is taken from the candidate; its id is dropped, because
    // duplicateHashCandidates() makes new candidates with the assets' own ids.
    newer.filePath = candidateFor("2025/03/logo-1.png", "logo").filePath;
    Asset older = makeAsset("", 4, 0);
    older.filePath = candidateFor("2025/03/logo.png", "logo").filePath;
    Asset trashed = makeAsset("", 4, 50, /*inTrash*/ true);
    trashed.filePath = candidateFor("2025/03/logo-2.png", "logo").filePath;
    Asset other = makeAsset("", 5, 10);
    other.filePath = candidateFor("2025/03/other.png", "other").filePath;
    QList<Asset> assets{newer, trashed, other, older};

    // As the library manager applies them: each digest to the asset with its id.
    for (const AssetFileHash &hash :
         hashDuplicateCandidates(m_libraryId, assetsFolder(), duplicateHashCandidates(assets)).hashes) {
        // Matched by id and not by position: the trashed asset was never a candidate, so three
        // digests face four assets.
        for (Asset &asset : assets) {
            if (asset.id == hash.assetId)
                asset.fileHash = hash.digest;
        }
    }
    const QList<DuplicateGroup> groups = groupAssetsByHash(assets);

    ASSERT_EQ(groups.size(), 1);
    EXPECT_EQ(groups[0].id,
              QString::fromLatin1(QCryptographicHash::hash("logo", QCryptographicHash::Md5).toHex()));
    // The older asset leads although it is last in the list. The trashed copy has the same content
    // but never got a digest, so it is in no group.
    EXPECT_EQ(idsOf(groups[0]), (QList<Uuid>{older.id, newer.id}));
    // Only the newer copy could go, which saves the 4 bytes of its recorded size.
    EXPECT_EQ(groups[0].potentialSavings(), 4);
}

} // namespace
