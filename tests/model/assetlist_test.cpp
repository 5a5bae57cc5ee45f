/*
 * Holds AssetList to the behaviour of QList<Asset> and to its own rules on shared storage. The
 * parameterised test applies one change to both list types, then expectHolds compares them through
 * size, iteration, indexing and chunks. The other tests use chunk addresses and isSharedWith to
 * see which storage a write copied. Assets get fresh ids, so both sides of a comparison have to
 * start from the same numberedAssets call.
 */
#include "model/assetlist.h"

#include <QSet>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace tarvel::test {
namespace {

Asset numbered(int number) {
    Asset asset;
    asset.id = Uuid::create();
    asset.name = QStringLiteral("Asset %1").arg(number);
    return asset;
}

QList<Asset> numberedAssets(qsizetype count) {
    QList<Asset> assets;
    for (int number = 0; number < count; ++number)
        assets.append(numbered(number));
    return assets;
}

// Reads `list` every way it can be read and checks each against `expected`.
void expectHolds(const AssetList &list, const QList<Asset> &expected) {
    // ASSERT returns from this helper, not from the test that called it. The sizes have to match
    // first, since expected.at() below is given positions counted along `list`.
    ASSERT_EQ(list.size(), expected.size());
    EXPECT_EQ(list.toList(), expected);
    qsizetype position = 0;
    for (const Asset &asset : list)
        ASSERT_EQ(asset.id, expected.at(position++).id) << "forwards at " << position - 1;
    // Starts one past the end because the loop steps down before it reads: with 3 assets it
    // compares positions 2, 1, 0.
    position = expected.size();
    for (auto it = list.crbegin(); it != list.crend(); ++it)
        ASSERT_EQ(it->id, expected.at(--position).id) << "backwards at " << position;
    for (qsizetype at = 0; at < expected.size(); at += 97) {
        ASSERT_EQ(list.at(at).id, expected.at(at).id) << "at " << at;
        ASSERT_EQ((list.cbegin() + at)->id, expected.at(at).id) << "jumped to " << at;
    }
    // Chunks may be part filled, so each is held to the limit and their sum to the size: an asset
    // lost or held twice between chunks changes the total.
    qsizetype chunked = 0;
    for (qsizetype chunk = 0; chunk < list.chunkCount(); ++chunk) {
        EXPECT_LE(qsizetype(list.chunk(chunk).size()), AssetList::chunkCapacity);
        chunked += qsizetype(list.chunk(chunk).size());
    }
    EXPECT_EQ(chunked, expected.size());
}

struct Change {
    const char *name;
    std::function<void(AssetList &)> onList;
    std::function<void(QList<Asset> &)> onQList;
};

class AssetListChanges : public ::testing::TestWithParam<qsizetype> {};

// Every change leaves the list holding what a QList holds after the same change, at sizes within one chunk
// and across several, full and part filled.
TEST_P(AssetListChanges, a_change_leaves_what_a_qlist_holds_after_it) {
    const QList<Asset> start = numberedAssets(GetParam());
    const Asset extra = numbered(-1);
    const qsizetype middle = start.size() / 2;
    // Picks by id rather than position, so the predicate gives the same answer while removal
    // shifts the assets. A list of 3 loses just the one at position 0.
    QSet<Uuid> everyThird;
    for (qsizetype position = 0; position < start.size(); position += 3)
        everyThird.insert(start.at(position).id);
    const auto isEveryThird = [&everyThird](const Asset &asset) { return everyThird.contains(asset.id); };
    // For 3 assets `middle` is 1, so mid(1, middle) takes a single asset. Removing all leaves an
    // empty list, which the append that follows must cope with.
    const Change changes[] = {
        {"an edit in the middle", [&](AssetList &l) { l[middle].notes = QStringLiteral("edited"); },
         [&](QList<Asset> &l) { l[middle].notes = QStringLiteral("edited"); }},
        {"an append", [&](AssetList &l) { l.append(extra); }, [&](QList<Asset> &l) { l.append(extra); }},
        {"an insert in the middle", [&](AssetList &l) { l.insert(middle, extra); },
         [&](QList<Asset> &l) { l.insert(middle, extra); }},
        {"the first removed", [](AssetList &l) { l.removeFirst(); }, [](QList<Asset> &l) { l.removeFirst(); }},
        {"the last removed", [](AssetList &l) { l.removeLast(); }, [](QList<Asset> &l) { l.removeLast(); }},
        {"every third removed", [&](AssetList &l) { l.removeIf(isEveryThird); },
         [&](QList<Asset> &l) { l.removeIf(isEveryThird); }},
        {"all removed", [](AssetList &l) { l.removeIf([](const Asset &) { return true; }); },
         [](QList<Asset> &l) { l.clear(); }},
        {"the second half taken", [&](AssetList &l) { l = l.mid(middle); },
         [&](QList<Asset> &l) { l = l.mid(middle); }},
        {"a part in the middle taken", [&](AssetList &l) { l = l.mid(1, middle); },
         [&](QList<Asset> &l) { l = l.mid(1, middle); }},
    };
    for (const Change &change : changes) {
        SCOPED_TRACE(change.name);
        // Built anew from `start` for each change, so changes do not add up. The copy is taken
        // before the change so that the write meets shared storage.
        AssetList list(start);
        const AssetList copy = list;
        QList<Asset> expected = start;
        change.onList(list);
        change.onQList(expected);
        expectHolds(list, expected);
        expectHolds(copy, start); // a copy taken before keeps the list as it was
        // Changed again after the first change, as a list goes on being edited.
        list.append(extra);
        expected.append(extra);
        expectHolds(list, expected);
    }
}

// Runs from a few assets in one chunk, through one and three chunks' worth exactly, to a list that
// goes 17 assets beyond five.
INSTANTIATE_TEST_SUITE_P(Sizes, AssetListChanges,
                         ::testing::Values(qsizetype(3), AssetList::chunkCapacity, 3 * AssetList::chunkCapacity,
                                           5 * AssetList::chunkCapacity + 17));

// An edit of one asset while a copy of the list is held copies that asset's chunk, and only it; with no
// copy held, the list is changed where it is.
TEST(AssetList, an_edit_copies_only_the_chunk_it_changes_while_a_copy_is_held) {
    AssetList list(numberedAssets(10 * AssetList::chunkCapacity));
    // Four full chunks come before this position, which makes it the sixth asset of chunk 4.
    const qsizetype edited = 4 * AssetList::chunkCapacity + 5;
    {
        const AssetList held = list;
        list[edited].isFavorite = true;
        for (qsizetype chunk = 0; chunk < list.chunkCount(); ++chunk)
            EXPECT_EQ(list.chunk(chunk).data() == held.chunk(chunk).data(), chunk != 4) << "chunk " << chunk;
        EXPECT_FALSE(held.at(edited).isFavorite);
        EXPECT_FALSE(list.isSharedWith(held));
        EXPECT_NE(list, held);
    }
    // By now `held` is gone, so the write below has no other holder to protect and the address
    // must stay.
    const Asset *const storage = list.chunk(4).data();
    list[edited].isFavorite = false;
    EXPECT_EQ(list.chunk(4).data(), storage) << "changed where it is";
}

TEST(AssetList, copies_and_lists_made_from_one_qlist_are_shared_and_equal) {
    const QList<Asset> assets = numberedAssets(5);
    const AssetList first(assets);
    const AssetList second(assets);
    EXPECT_TRUE(first.isSharedWith(second));
    EXPECT_EQ(first, second);
    AssetList changed = first;
    changed[0].notes = QStringLiteral("changed");
    EXPECT_FALSE(changed.isSharedWith(first));
    EXPECT_NE(changed, first);
    // Appending one by one gives this QList storage of its own, where a plain copy would share
    // that of `assets`. Equality must then come from the contents.
    QList<Asset> apart;
    for (const Asset &asset : assets)
        apart.append(asset);
    const AssetList equalButApart(apart);
    EXPECT_FALSE(equalButApart.isSharedWith(first));
    EXPECT_EQ(equalButApart, first);
}

} // namespace
} // namespace tarvel::test
