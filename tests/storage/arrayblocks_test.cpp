#include "storage/arrayblocks.h"

#include "platform/uuid.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <optional>
#include <cstdint>
#include <vector>

using namespace tarvel;

namespace {

// Texts as the database hands them over, ASCII and not, with what they read as.
struct TextCase {
    QByteArray utf8;
    QString expected;
};

const TextCase textCases[] = {
    {"Screenshot 2025-03-01 at 12.000001", QStringLiteral("Screenshot 2025-03-01 at 12.000001")},
    {"Caf\xc3\xa9 \xe2\x80\x94 menu", QString::fromUtf8("Caf\xc3\xa9 \xe2\x80\x94 menu")},
    {"x", QStringLiteral("x")},
};

} // namespace

TEST(ArrayBlocks, texts_read_as_their_utf8_and_behave_as_ordinary_strings) {
    std::optional<ArrayBlocks<char16_t>> blocks(std::in_place);
    for (const TextCase &textCase : textCases) {
        SCOPED_TRACE(textCase.utf8.constData());
        const QString text = textInBlocks(*blocks, textCase.utf8);
        EXPECT_EQ(text, textCase.expected);
        EXPECT_EQ(text.size(), textCase.expected.size());
        EXPECT_EQ(text.utf16()[text.size()], 0) << "a text ends in a zero, as Qt's own do";

        // A copy shares the text; changing either leaves the other as it was, and the changed one is an
        // ordinary allocation of about its own size, not of the block's.
        QString appended = text;
        appended += QStringLiteral(" (2)");
        EXPECT_EQ(appended, textCase.expected + QStringLiteral(" (2)"));
        EXPECT_EQ(text, textCase.expected);
        EXPECT_LT(appended.capacity(), 1024);
        QString replaced = text;
        replaced[0] = QLatin1Char('#');
        EXPECT_EQ(text, textCase.expected);
        EXPECT_EQ(replaced.mid(1), textCase.expected.mid(1));
        const QString joined = text + QStringLiteral("!");
        EXPECT_LT(joined.capacity(), 1024);
    }
    // Empty and missing texts read as SqliteStatement::text reads them.
    EXPECT_TRUE(textInBlocks(*blocks, QByteArrayView()).isNull());
    EXPECT_TRUE(textInBlocks(*blocks, QByteArrayView("", 0)).isEmpty());
    EXPECT_FALSE(textInBlocks(*blocks, QByteArrayView("", 0)).isNull());
}

TEST(ArrayBlocks, arrays_carved_one_after_another_keep_their_elements_and_texts_their_zero) {
    // Every length from 1 to 40 in turn, so that each way an array can end against the next header
    // is met, and all are checked once the block holds them all.
    ArrayBlocks<Uuid> listBlocks;
    ArrayBlocks<char16_t> textBlocks;
    std::vector<QList<Uuid>> expectedLists;
    std::vector<QList<Uuid>> lists;
    std::vector<QString> texts;
    for (int length = 1; length <= 40; ++length) {
        QList<Uuid> ids;
        for (int i = 0; i < length; ++i)
            ids.append(Uuid::create());
        lists.push_back(listBlocks.list(ids.constData(), ids.constData() + ids.size()));
        expectedLists.push_back(ids);
        texts.push_back(textInBlocks(textBlocks, QByteArray(length, char('a' + length % 26))));
    }
    for (int length = 1; length <= 40; ++length) {
        SCOPED_TRACE(length);
        EXPECT_EQ(lists[size_t(length - 1)], expectedLists[size_t(length - 1)]);
        const QString &text = texts[size_t(length - 1)];
        EXPECT_EQ(text, QString(length, QLatin1Char(char('a' + length % 26))));
        EXPECT_EQ(text.utf16()[length], 0);
    }
}

TEST(ArrayBlocks, lists_hold_their_elements_and_detach_on_change) {
    ArrayBlocks<Uuid> blocks;
    const QList<Uuid> ids{Uuid::create(), Uuid::create(), Uuid::create()};
    const QList<Uuid> list = blocks.list(ids.constData(), ids.constData() + ids.size());
    EXPECT_EQ(list, ids);
    QList<Uuid> changed = list;
    changed.append(Uuid::create());
    changed.removeFirst();
    EXPECT_EQ(list, ids);
    EXPECT_EQ(changed.size(), 3);
    EXPECT_TRUE(blocks.list(ids.constData(), ids.constData()).isEmpty());
}

TEST(ArrayBlocks, a_block_is_given_back_only_once_nothing_holds_its_arrays) {
    const qsizetype before = ArrayBlockStore::releaseUnreferenced();
    std::optional<QString> kept;
    {
        ArrayBlocks<char16_t> blocks;
        kept = textInBlocks(blocks, "kept after the load");
        const QString dropped = textInBlocks(blocks, "dropped with the load");
        EXPECT_EQ(ArrayBlockStore::releaseUnreferenced(), before + 1) << "a block still being filled stays";
    }
    EXPECT_EQ(ArrayBlockStore::releaseUnreferenced(), before + 1) << "one of its texts is still held";
    EXPECT_EQ(*kept, QStringLiteral("kept after the load"));
    const QString copy = *kept;
    kept.reset();
    EXPECT_EQ(ArrayBlockStore::releaseUnreferenced(), before + 1) << "a copy still holds it";
    EXPECT_EQ(copy, QStringLiteral("kept after the load"));
}

TEST(ArrayBlocks, a_block_with_no_array_held_is_unmapped) {
    const qsizetype before = ArrayBlockStore::releaseUnreferenced();
    {
        ArrayBlocks<char16_t> blocks;
        for (int i = 0; i < 1000; ++i)
            (void)textInBlocks(blocks, QByteArray("text ") + QByteArray::number(i));
    }
    EXPECT_EQ(ArrayBlockStore::releaseUnreferenced(), before);
}

TEST(ArrayBlocks, arrays_beyond_a_block_fill_new_blocks_and_long_ones_are_ordinary) {
    const qsizetype before = ArrayBlockStore::releaseUnreferenced();
    ArrayBlocks<char16_t> blocks;
    const QByteArray longText(int(ArrayBlockStore::blockSize), 'a');
    EXPECT_EQ(textInBlocks(blocks, longText).size(), longText.size());
    EXPECT_EQ(ArrayBlockStore::releaseUnreferenced(), before) << "a long text takes no block";

    const QByteArray text(4000, 'b');
    QList<QString> texts;
    while (texts.size() * 8000 < 3 * ArrayBlockStore::blockSize)
        texts.append(textInBlocks(blocks, text));
    for (const QString &each : texts)
        ASSERT_EQ(each, QString::fromLatin1(text));
    texts.clear();
    EXPECT_EQ(ArrayBlockStore::releaseUnreferenced(), before + 1) << "only the block being filled is left";
}

// A finished store's last block is resident only as far as it is filled, though it was backed by a huge page
// that is resident in whole from its first byte.
TEST(ArrayBlocks, a_finished_block_keeps_no_page_past_its_last_array) {
    const auto pageSize = std::uintptr_t(sysconf(_SC_PAGESIZE));
    const QByteArray text(100'000, 'c');
    QList<QString> texts;
    {
        ArrayBlocks<char16_t> blocks;
        // The first block takes small pages; fill it, then a fifth of a huge page of the second one.
        while (texts.size() * 200'000 < ArrayBlockStore::blockSize + (2 << 20) / 5)
            texts.append(textInBlocks(blocks, text));
    }
    const auto end = reinterpret_cast<std::uintptr_t>(texts.last().constData() + texts.last().size() + 1);
    const std::uintptr_t firstUnused = (end + pageSize - 1) & ~(pageSize - 1);
    const std::uintptr_t hugePageEnd = (end + (2 << 20) - 1) & ~std::uintptr_t((2 << 20) - 1);
    std::vector<unsigned char> resident((hugePageEnd - firstUnused) / pageSize);
    ASSERT_EQ(mincore(reinterpret_cast<void *>(firstUnused), hugePageEnd - firstUnused, resident.data()), 0);
    EXPECT_EQ(std::count_if(resident.cbegin(), resident.cend(), [](unsigned char page) { return page & 1; }), 0)
        << "pages past the last array are still resident";
    for (const QString &each : texts)
        ASSERT_EQ(each, QString::fromLatin1(text));
}
