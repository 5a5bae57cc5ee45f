// Hostile and odd PNG files, written chunk by chunk here, read as the library reads them and as Qt's reader
// reads them: whatever our row reader takes, Qt's reader takes too, with the same pixels and colour space;
// what Qt refuses, the library refuses, sides above a million pixels as well; the reader's memory is bounded
// by what a picture it takes may need, not by what trails the image; a decode that is cancelled stops at its
// next read of the file, wherever it is; and one that cannot have the memory it needs fails, not the process.

#include "media/imagedecoder.h"
#include "media/imagerowreducer.h"
#include "media/pngrowreader.h"
#include "media/thumbnailfiles.h"
#include "platform/threadsanitizer.h"

#include "imagefiletest.h"

#include "support/peakmemory.h"
#include "support/pngchunks.h"
#include "support/pngrowreadertestseam.h"
#include "support/waituntil.h"

#include <QColorSpace>
#include <QFile>
#include <QImageReader>
#include <QRandomGenerator>
#include <QtEndian>

#include <gtest/gtest.h>

#include <zlib.h>

#include <sys/resource.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

using namespace tarvel;
using namespace tarvel::test;

namespace {

QByteArray header(quint32 width, quint32 height, int channels) {
    return bigEndian(width) + bigEndian(height) + QByteArray(1, 8) + QByteArray(1, channels == 4 ? 6 : 2) +
           QByteArray(3, '\0');
}

QByteArray zlibCompressed(const QByteArray &data) {
    uLongf size = compressBound(uLong(data.size()));
    QByteArray out(qsizetype(size), '\0');
    compress2(reinterpret_cast<Bytef *>(out.data()), &size, reinterpret_cast<const Bytef *>(data.constData()),
              uLong(data.size()), 9);
    out.resize(qsizetype(size));
    return out;
}

// The parts of a PNG file, each a run of whole chunks, put together in order.
struct PngParts {
    QByteArray head;       // IHDR
    QByteArray beforeData; // chunks between IHDR and the image data
    QByteArray data;       // the IDAT chunks
    QByteArray afterData;  // chunks between the image data and IEND
    QByteArray end = pngChunk("IEND", {});

    QByteArray bytes() const {
        return QByteArray("\x89PNG\r\n\x1a\n", 8) + head + beforeData + data + afterData + end;
    }
};

// The zlib stream split over IDAT chunks of at most `piece` bytes.
QByteArray dataChunks(const QByteArray &stream, qsizetype piece = 97) {
    QByteArray chunks;
    for (qsizetype at = 0; at < stream.size(); at += piece)
        chunks += pngChunk("IDAT", stream.mid(at, piece));
    return chunks;
}

// Rows of noise, each led by a filter byte from `filters` in turn: unfiltered, the picture is noise as well,
// and every filter meets ties and wrap-arounds.
QByteArray noiseRows(QSize size, int channels, const QByteArray &filters, quint32 seed = 7) {
    QRandomGenerator random(seed);
    QByteArray rows;
    for (int y = 0; y < size.height(); ++y) {
        rows += filters.at(y % filters.size());
        for (int i = 0; i < size.width() * channels; ++i)
            rows += char(random.bounded(256));
    }
    return rows;
}

PngParts noisePng(QSize size, int channels, const QByteArray &filters = QByteArray("\0\1\2\3\4", 5)) {
    PngParts png;
    png.head = pngChunk("IHDR", header(quint32(size.width()), quint32(size.height()), channels));
    png.data = dataChunks(zlibCompressed(noiseRows(size, channels, filters)));
    return png;
}

// `stream` with its header claiming a window of 2^`windowLog` bytes, whatever window its distances need.
QByteArray withDeclaredWindow(QByteArray stream, int windowLog) {
    const int method = 0x08 | ((windowLog - 8) << 4);
    int flags = uchar(stream[1]) & 0xe0;
    flags |= (31 - (method * 256 + flags) % 31) % 31;
    stream[0] = char(method);
    stream[1] = char(flags);
    return stream;
}

// Rows of noise where every row repeats the one two above it: deflate takes most of each row from
// `rowBytes` times two bytes back.
QByteArray rowsRepeatingTwoAbove(QSize size, int channels) {
    const QByteArray pair = noiseRows(QSize(size.width(), 2), channels, QByteArray(1, '\0'), 5);
    QByteArray rows;
    while (rows.size() < pair.size() / 2 * size.height())
        rows += pair;
    return rows.left(pair.size() / 2 * size.height());
}

// A compressed text chunk of `inflated` letters, its deflated form made once for all its copies.
QByteArray compressedTextChunk(qsizetype inflated) {
    return pngChunk("zTXt", QByteArray("Comment\0\0", 9) + zlibCompressed(QByteArray(inflated, 'a')));
}

QByteArray iccChunk(const QByteArray &name, const QByteArray &profile) {
    return pngChunk("iCCP", name + QByteArray(2, '\0') + zlibCompressed(profile));
}

const QByteArray displayP3 = QColorSpace(QColorSpace::DisplayP3).iccProfile();

// The preview's request, which wants a picture's top first.
const TopRows topWanted{1, [](const QImage &) {
                        }};

// The reader on the file at `path`, which it reads as it goes; no reader when it refuses the file.
struct OpenedReader {
    std::unique_ptr<QFile> file;
    std::unique_ptr<PngRowReader> reader;

    explicit OpenedReader(const QString &path)
        : file(std::make_unique<QFile>(path)) {
        if (file->open(QIODevice::ReadOnly))
            reader = PngRowReader::open(*file);
    }
};

// The file as Qt's reader reads it whole: null when it refuses it.
QImage readByQt(const QString &path) {
    QImageReader reader(path);
    return reader.read();
}

class PngHostileTest : public ImageFileTest {
protected:
    // When the reader reads every row, Qt's reader reads the same rows and colour space.
    static void expectRowsAsQtReadsThem(PngRowReader &reader, const QImage &byQt) {
        std::vector<QByteArray> rows;
        while (const unsigned char *row = reader.nextRow())
            rows.emplace_back(reinterpret_cast<const char *>(row), reader.size().width() * reader.channels());
        if (reader.failed())
            return;
        ASSERT_FALSE(byQt.isNull()) << "our reader read a file Qt's reader refuses";
        EXPECT_EQ(reader.colorSpace(), byQt.colorSpace());
        const QImage expected =
            byQt.convertToFormat(reader.channels() == 4 ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
        ASSERT_EQ(int(rows.size()), expected.height());
        for (int y = 0; y < expected.height(); ++y)
            ASSERT_EQ(std::memcmp(rows[size_t(y)].constData(), expected.constScanLine(y), rows[size_t(y)].size()), 0)
                << "row " << y;
    }

    // Our reader's verdict on the file matches Qt's: when it reads every row, Qt's reader reads the same
    // rows and colour space; and the library's reduced and whole pictures exist exactly when Qt's reader
    // reads the file, in Qt's colour space, the whole one with Qt's pixels.
    void expectReadAsQtReadsIt(const QByteArray &bytes) {
        const QString path = write(QStringLiteral("hostile.png"), bytes);
        const QImage byQt = readByQt(path);
        if (const OpenedReader opened(path); opened.reader) {
            ASSERT_NO_FATAL_FAILURE(expectRowsAsQtReadsThem(*opened.reader, byQt));
        }
        const Result<QImage> reduced = ImageDecoder::decode(path, 8, topWanted);
        EXPECT_EQ(reduced.ok(), !byQt.isNull());
        if (reduced && !byQt.isNull()) {
            EXPECT_EQ(reduced->colorSpace(), byQt.colorSpace());
        }
        const Result<QImage> whole = ImageDecoder::decode(path);
        EXPECT_EQ(whole.ok(), !byQt.isNull()) << "whole";
        if (whole && !byQt.isNull()) {
            EXPECT_EQ(whole->colorSpace(), byQt.colorSpace());
            EXPECT_TRUE(*whole == byQt.convertToFormat(whole->format())) << "whole";
        }
    }
};

// A change made to a valid file.
struct HostileCase {
    const char *name;
    std::function<void(PngParts &)> change;
};

void PrintTo(const HostileCase &hostile, std::ostream *out) {
    *out << hostile.name;
}

class PngHostileCaseTest : public PngHostileTest, public ::testing::WithParamInterface<HostileCase> {};

TEST_P(PngHostileCaseTest, is_read_as_qts_reader_reads_it) {
    PngParts png = noisePng(QSize(40, 32), 4);
    GetParam().change(png);
    expectReadAsQtReadsIt(png.bytes());
}

QByteArray withByteFlipped(QByteArray bytes, qsizetype at) {
    bytes[at] = char(bytes[at] ^ 0x01);
    return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Files, PngHostileCaseTest,
    ::testing::Values(
        HostileCase{"valid", [](PngParts &) {}},
        HostileCase{"paeth_on_every_row", [](PngParts &png) { png = noisePng(QSize(40, 32), 3, QByteArray(1, 4)); }},
        HostileCase{"image_data_checksum_flipped",
                    [](PngParts &png) { png.data = withByteFlipped(png.data, png.data.size() - 1); }},
        HostileCase{"header_checksum_flipped",
                    [](PngParts &png) { png.head = withByteFlipped(png.head, png.head.size() - 1); }},
        HostileCase{"end_checksum_flipped", [](PngParts &png) { png.end = withByteFlipped(png.end, png.end.size() - 1); }},
        HostileCase{"filter_byte_five",
                    [](PngParts &png) {
                        png.data = dataChunks(zlibCompressed(noiseRows(QSize(40, 32), 4, QByteArray("\1\2\5", 3))));
                    }},
        HostileCase{"more_rows_claimed_than_the_data_holds",
                    [](PngParts &png) { png.head = pngChunk("IHDR", header(40, 33, 4)); }},
        HostileCase{"more_data_than_the_rows", [](PngParts &png) { png.head = pngChunk("IHDR", header(40, 31, 4)); }},
        HostileCase{"zlib_checksum_flipped",
                    [](PngParts &png) {
                        const QByteArray stream = zlibCompressed(noiseRows(QSize(40, 32), 4, QByteArray("\0\1\2\3\4", 5)));
                        png.data = dataChunks(withByteFlipped(stream, stream.size() - 1));
                    }},
        HostileCase{"a_chunk_named_with_a_digit_before_the_data",
                    [](PngParts &png) { png.beforeData = pngChunk("te1t", "hello"); }},
        HostileCase{"a_chunk_named_with_a_digit_after_the_data",
                    [](PngParts &png) { png.afterData = pngChunk("te1t", "hello"); }},
        HostileCase{"an_unknown_critical_chunk_after_the_data",
                    [](PngParts &png) { png.afterData = pngChunk("ZZZZ", "hello"); }},
        HostileCase{"a_text_chunk_after_the_data_with_its_checksum_flipped",
                    [](PngParts &png) {
                        png.afterData = withByteFlipped(pngChunk("tEXt", QByteArray("Title\0hello", 11)), 20);
                    }},
        HostileCase{"image_data_split_by_another_chunk",
                    [](PngParts &png) {
                        const qsizetype half = png.data.indexOf("IDAT", png.data.size() / 2) - 4;
                        png.data = png.data.left(half) + pngChunk("tEXt", QByteArray("a\0b", 3)) + png.data.mid(half);
                    }},
        HostileCase{"no_end_chunk", [](PngParts &png) { png.end.clear(); }},
        HostileCase{"display_profile", [](PngParts &png) { png.beforeData = iccChunk("ICC Profile", displayP3); }},
        HostileCase{"profile_after_a_palette",
                    [](PngParts &png) {
                        png.beforeData = pngChunk("PLTE", QByteArray(9, '\x40')) + iccChunk("ICC Profile", displayP3);
                    }},
        HostileCase{"profile_with_an_empty_name", [](PngParts &png) { png.beforeData = iccChunk("", displayP3); }},
        HostileCase{"profile_with_a_name_too_long",
                    [](PngParts &png) { png.beforeData = iccChunk(QByteArray(80, 'n'), displayP3); }},
        HostileCase{"profile_declaring_another_length",
                    [](PngParts &png) {
                        QByteArray profile = displayP3;
                        qToBigEndian<quint32>(quint32(profile.size() + 4), profile.data());
                        png.beforeData = iccChunk("ICC Profile", profile);
                    }},
        HostileCase{"two_profiles",
                    [](PngParts &png) {
                        png.beforeData = iccChunk("ICC Profile", QColorSpace(QColorSpace::AdobeRgb).iccProfile()) +
                                         iccChunk("ICC Profile", displayP3);
                    }},
        HostileCase{"profile_and_srgb",
                    [](PngParts &png) {
                        png.beforeData = pngChunk("sRGB", QByteArray(1, '\0')) + iccChunk("ICC Profile", displayP3);
                    }},
        HostileCase{"srgb_with_its_gamma",
                    [](PngParts &png) {
                        png.beforeData = pngChunk("sRGB", QByteArray(1, '\0')) + pngChunk("gAMA", bigEndian(45455));
                    }},
        HostileCase{"srgb_with_another_gamma",
                    [](PngParts &png) {
                        png.beforeData = pngChunk("sRGB", QByteArray(1, '\0')) + pngChunk("gAMA", bigEndian(100000));
                    }},
        HostileCase{"srgb_after_a_palette",
                    [](PngParts &png) {
                        png.beforeData = pngChunk("PLTE", QByteArray(9, '\x40')) + pngChunk("sRGB", QByteArray(1, '\0'));
                    }},
        HostileCase{"srgb_of_two_bytes", [](PngParts &png) { png.beforeData = pngChunk("sRGB", QByteArray(2, '\0')); }},
        HostileCase{"srgb_with_an_unknown_intent",
                    [](PngParts &png) { png.beforeData = pngChunk("sRGB", QByteArray(1, '\7')); }},
        HostileCase{"trailing_bytes_after_the_end", [](PngParts &png) { png.end += QByteArray(5000, 'x'); }},
        // Qt's reader reads with libpng's widest window, whatever the stream's header claims.
        HostileCase{"a_stream_reaching_beyond_its_declared_window",
                    [](PngParts &png) {
                        png.data = dataChunks(withDeclaredWindow(zlibCompressed(rowsRepeatingTwoAbove(QSize(40, 32), 4)), 8));
                    }},
        // As some writers leave it; Qt's reader supplies it.
        HostileCase{"end_checksum_missing", [](PngParts &png) { png.end.chop(4); }},
        HostileCase{"text_of_every_kind_before_and_after_the_data",
                    [](PngParts &png) {
                        const QByteArray texts = pngChunk("tEXt", QByteArray("Title\0shot", 10)) +
                                                 compressedTextChunk(3000) +
                                                 pngChunk("iTXt", QByteArray("Title\0\0\0\0\0shot", 14));
                        png.beforeData = texts;
                        png.afterData = texts;
                    }},
        HostileCase{"compressed_text_that_does_not_inflate",
                    [](PngParts &png) { png.beforeData = pngChunk("zTXt", QByteArray("Comment\0\0\x78\x9c\xff\xff", 12)); }},
        HostileCase{"a_text_chunk_before_the_header",
                    [](PngParts &png) { png.head = pngChunk("tEXt", QByteArray("Title\0shot", 10)) + png.head; }},
        HostileCase{"an_unknown_chunk_before_the_header", [](PngParts &png) { png.head = pngChunk("quIz", "hello") + png.head; }},
        HostileCase{"a_suggested_palette", [](PngParts &png) { png.beforeData = pngChunk("sPLT", QByteArray("p\0\x08", 3) + QByteArray(6, '\x10')); }},
        HostileCase{"a_time_and_a_background_out_of_place",
                    [](PngParts &png) { png.afterData = pngChunk("tIME", QByteArray(7, '\x01')) + pngChunk("bKGD", QByteArray(6, '\0')); }},
        HostileCase{"physical_size_of_the_wrong_length", [](PngParts &png) { png.beforeData = pngChunk("pHYs", QByteArray(4, '\1')); }}),
    [](const auto &info) { return std::string(info.param.name); });

// libpng's blocks asked for since the count was last cleared, and which to refuse: the `refusedBlock`-th
// (from 1), and every one larger than `largestGranted` bytes.
std::atomic<int> blocksAsked{0};
std::atomic<int> refusedBlock{0};
std::atomic<size_t> largestGranted{std::numeric_limits<size_t>::max()};

bool refusesBlock(size_t bytes) {
    const int asked = ++blocksAsked;
    return asked == refusedBlock || bytes > largestGranted;
}

// libpng's memory refused while it lives, block by block as the test says.
struct RefusedMemory {
    RefusedMemory() { refuse(0); }
    ~RefusedMemory() { refuse(0); }
    // Refuses the `block`-th block from now on (none with 0), and every block above `largest` bytes.
    void refuse(int block, size_t largest = std::numeric_limits<size_t>::max()) {
        blocksAsked = 0;
        refusedBlock = block;
        largestGranted = largest;
    }
    PngRowReaderTestSeam seam{refusesBlock};
};

// The table once more with libpng's memory refused: whichever of its blocks is refused (each in turn, and
// all but small ones), a thumbnail's decode, a whole picture's and a probe end cleanly, the decode failing
// with its reason, or, where libpng drops a chunk it could not hold, giving the picture. libpng's error
// leaves through our callbacks from deep inside it, so each refusal reaches a different way out.
TEST_P(PngHostileCaseTest, ends_cleanly_when_libpng_cannot_have_its_memory) {
    PngParts png = noisePng(QSize(40, 32), 4);
    GetParam().change(png);
    const QString path = write(QStringLiteral("hostile.png"), png.bytes());
    for (const int maxPixelSize : {8, 0}) {
        SCOPED_TRACE(testing::Message() << "decoded to " << maxPixelSize);
        RefusedMemory memory;
        const Result<QImage> withMemory = ImageDecoder::decode(path, maxPixelSize, topWanted);
        const int blocks = blocksAsked;
        ASSERT_GT(blocks, 0) << "libpng read nothing";
        // (A chunk before the header that libpng could not hold is dropped unseen, and the file then reads,
        // where with memory it is refused as libpng refuses it.)
        const auto expectEndedCleanly = [&withMemory](const Result<QImage> &decoded) {
            if (!decoded) {
                EXPECT_FALSE(decoded.error().isEmpty());
                return;
            }
            EXPECT_FALSE(decoded->isNull());
            if (withMemory) {
                EXPECT_EQ(decoded->size(), withMemory->size());
            }
        };
        int failed = 0;
        for (int block = 1; block <= blocks; ++block) {
            SCOPED_TRACE(testing::Message() << "block " << block << " of " << blocks << " refused");
            memory.refuse(block);
            const Result<QImage> decoded = ImageDecoder::decode(path, maxPixelSize, topWanted);
            ASSERT_NO_FATAL_FAILURE(expectEndedCleanly(decoded));
            failed += decoded ? 0 : 1;
            memory.refuse(block);
            (void)ImageDecoder::probe(path);
        }
        EXPECT_GT(failed, 0) << "no refused block failed the decode";
        memory.refuse(0, 1024);
        const Result<QImage> decoded = ImageDecoder::decode(path, maxPixelSize, topWanted);
        EXPECT_FALSE(decoded) << "decoded with no block above 1 KB";
    }
}

// The file with every chunk's checksum made right again, as far as its chunks can be walked: the changes
// then reach the checks behind the checksums.
QByteArray withChecksumsMended(QByteArray bytes) {
    for (qsizetype at = 8; at + 12 <= bytes.size();) {
        const quint32 length = qFromBigEndian<quint32>(bytes.constData() + at);
        if (length > quint32(bytes.size() - at - 12))
            break;
        const QByteArray mended = pngChunk(bytes.mid(at + 4, 4), bytes.mid(at + 8, length));
        bytes.replace(at, mended.size(), mended);
        at += mended.size();
    }
    return bytes;
}

// Bytes of a valid file changed at random, each file read by both: a quick fuzz of every part of the file,
// with its checksums left wrong and made right.
TEST_F(PngHostileTest, a_file_with_random_bytes_changed_is_read_as_qts_reader_reads_it) {
    PngParts png = noisePng(QSize(24, 16), 4);
    png.beforeData = iccChunk("ICC Profile", displayP3) + pngChunk("pHYs", QByteArray(9, '\1'));
    png.afterData = pngChunk("tEXt", QByteArray("Title\0shot", 10));
    const QByteArray valid = png.bytes();
    QRandomGenerator random(11);
    for (int round = 0; round < 400; ++round) {
        QByteArray bytes = valid;
        for (int change = 0, changes = 1 + int(random.bounded(3)); change < changes; ++change)
            bytes[random.bounded(int(bytes.size()))] = char(random.bounded(256));
        SCOPED_TRACE(testing::Message() << "round " << round);
        expectReadAsQtReadsIt(round % 2 ? withChecksumsMended(bytes) : bytes);
        if (HasFatalFailure())
            return;
    }
}

// Paeth's ties in noise: the library's reduced picture is, pixel for pixel, Qt's whole picture reduced the
// same way.
TEST_F(PngHostileTest, a_picture_filtered_with_paeth_reduces_to_qts_picture_reduced) {
    const QSize size(96, 64);
    PngParts png;
    png.head = pngChunk("IHDR", header(96, 64, 3));
    png.data = dataChunks(zlibCompressed(noiseRows(size, 3, QByteArray(1, 4), 3)), 4096);
    const QString path = write(QStringLiteral("paeth.png"), png.bytes());
    const QImage whole = readByQt(path).convertToFormat(QImage::Format_RGB888);
    ASSERT_FALSE(whole.isNull());
    ImageRowReducer reducer(size, 3, QSize(24, 16));
    for (int y = 0; y < size.height(); ++y)
        reducer.addRow(whole.constScanLine(y));

    const Result<QImage> reduced = ImageDecoder::decode(path, 24, topWanted);

    ASSERT_TRUE(reduced);
    EXPECT_EQ(*reduced, reducer.image());
}

// The largest difference of one channel between `reduced` and each block of two by two pixels of `whole`
// (RGB888 or RGBA8888) averaged premultiplied, as an area average of a picture halved each way is.
int largestDifferenceFromHalved(const QImage &whole, const QImage &reduced) {
    const int channels = whole.format() == QImage::Format_RGBA8888 ? 4 : 3;
    int largest = 0;
    for (int y = 0; y < reduced.height(); ++y) {
        const auto *pixels = reinterpret_cast<const QRgb *>(reduced.constScanLine(y));
        for (int x = 0; x < reduced.width(); ++x) {
            int sums[4] = {};
            for (int row = 2 * y; row < 2 * y + 2; ++row) {
                for (const uchar *pixel = whole.constScanLine(row) + 2 * x * channels;
                     pixel < whole.constScanLine(row) + (2 * x + 2) * channels; pixel += channels) {
                    const int alpha = channels == 4 ? pixel[3] : 255;
                    for (int channel = 0; channel < 3; ++channel)
                        sums[channel] += (pixel[channel] * alpha + 127) / 255;
                    sums[3] += alpha;
                }
            }
            const QRgb got = pixels[x];
            const int gotChannels[4] = {qRed(got), qGreen(got), qBlue(got), qAlpha(got)};
            for (int channel = 0; channel < 4; ++channel)
                largest = std::max(largest, std::abs(gotChannels[channel] - (sums[channel] + 2) / 4));
        }
    }
    return largest;
}

// A picture of many rows, wide enough that its rows are inflated in several batches apart from their
// reduction, halved into more than 2 MB: every filter, with and without alpha, and the library's reduced
// picture is Qt's whole picture averaged over blocks of two by two; a damaged filter byte far down the
// picture is refused as Qt refuses it.
TEST_F(PngHostileTest, a_picture_read_in_many_batches_reduces_to_qts_picture_reduced) {
    const QSize size(4096, 520);
    const QSize halved(2048, 260);
    for (const int channels : {3, 4}) {
        SCOPED_TRACE(testing::Message() << channels << " channels");
        QByteArray rows = noiseRows(size, channels, QByteArray("\0\1\2\3\4", 5), quint32(channels));
        PngParts png;
        png.head = pngChunk("IHDR", header(quint32(size.width()), quint32(size.height()), channels));
        png.data = dataChunks(zlibCompressed(rows), 65536);
        const QString path = write(QStringLiteral("batches.png"), png.bytes());
        const QImage whole = readByQt(path).convertToFormat(channels == 4 ? QImage::Format_RGBA8888
                                                                          : QImage::Format_RGB888);
        ASSERT_FALSE(whole.isNull());

        const Result<QImage> reduced = ImageDecoder::decode(path, halved.width(), topWanted);

        ASSERT_TRUE(reduced);
        ASSERT_EQ(reduced->size(), halved);
        EXPECT_LE(largestDifferenceFromHalved(whole, *reduced), 1);

        rows[qsizetype(size.height() - 7) * (qsizetype(size.width()) * channels + 1)] = 5;
        png.data = dataChunks(zlibCompressed(rows), 65536);
        const QString damaged = write(QStringLiteral("damaged.png"), png.bytes());
        ASSERT_TRUE(readByQt(damaged).isNull());
        EXPECT_FALSE(ImageDecoder::decode(damaged, halved.width(), topWanted));
    }
}

// A decode cancelled once the top of the picture has come stops there: no picture, and the reason said.
TEST_F(PngHostileTest, a_decode_cancelled_after_its_top_stops_without_a_picture) {
    const QSize size(2048, 400);
    PngParts png = noisePng(size, 4);
    const QString path = write(QStringLiteral("cancelled.png"), png.bytes());
    ASSERT_FALSE(readByQt(path).isNull());
    CancellationToken cancellation;
    int tops = 0;
    const TopRows top{2, [&](const QImage &) {
                          ++tops;
                          cancellation.cancel();
                      }};

    const Result<QImage> decoded = ImageDecoder::decode(path, 256, top, cancellation);

    EXPECT_EQ(tops, 1);
    ASSERT_FALSE(decoded);
    EXPECT_TRUE(decoded.error().contains(QStringLiteral("cancelled"))) << decoded.error().toStdString();
}

// Transparency anywhere in a row counts, not only at its end: white under full transparency adds no colour.
TEST_F(PngHostileTest, a_translucent_pixel_away_from_the_right_edge_keeps_its_colour_out) {
    const QSize size(64, 48);
    QByteArray rows;
    for (int y = 0; y < size.height(); ++y) {
        rows += '\0';
        for (int x = 0; x < size.width(); ++x)
            rows +=
                x < size.width() - 1 ? QByteArray("\xff\xff\xff\x00", 4) : QByteArray("\x20\x20\x20\xff", 4);
    }
    PngParts png;
    png.head = pngChunk("IHDR", header(64, 48, 4));
    png.data = dataChunks(zlibCompressed(rows), 4096);
    const QString path = write(QStringLiteral("translucent.png"), png.bytes());

    const Result<QImage> reduced = ImageDecoder::decode(path, 16, topWanted);

    ASSERT_TRUE(reduced);
    ASSERT_EQ(reduced->size(), QSize(16, 12));
    EXPECT_TRUE(reduced->hasAlphaChannel());
    const QImage premultiplied = reduced->convertToFormat(QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(premultiplied.pixel(0, 5), qRgba(0, 0, 0, 0));
    EXPECT_EQ(premultiplied.pixel(15, 5), qRgba(8, 8, 8, 64));
}

// A header claiming more pixels than Qt's reader allocates for the whole picture is refused before any image
// data is read, and the library refuses the file at any size, as Qt's reader refuses the whole picture
// (reduced, Qt's reader would inflate every row of it); within the limit, 16,000 x 16,000 is taken.
TEST_F(PngHostileTest, a_header_beyond_qts_allocation_limit_is_refused_at_once) {
    PngParts huge = noisePng(QSize(4, 4), 3);
    huge.head = pngChunk("IHDR", header(20'000, 25'000, 3));
    const QString hugePath = write(QStringLiteral("huge.png"), huge.bytes());
    EXPECT_EQ(OpenedReader(hugePath).reader, nullptr);
    EXPECT_FALSE(ImageDecoder::decode(hugePath, 1200, topWanted));

    PngParts large = huge;
    large.head = pngChunk("IHDR", header(16'000, 16'000, 4));
    EXPECT_NE(OpenedReader(write(QStringLiteral("large.png"), large.bytes())).reader, nullptr);

    // The limit followed is Qt's own, whatever it is set to: 600 x 600 needs 1.4 MB of Qt's reader, which
    // reads it reduced all the same.
    const int limit = QImageReader::allocationLimit();
    QImageReader::setAllocationLimit(1);
    const QString path = write(QStringLiteral("over.png"), noisePng(QSize(600, 600), 3).bytes());
    EXPECT_TRUE(readByQt(path).isNull());
    EXPECT_EQ(OpenedReader(path).reader, nullptr);
    EXPECT_FALSE(ImageDecoder::decode(path, 100, topWanted));
    QImageReader::setAllocationLimit(limit);
    EXPECT_TRUE(ImageDecoder::decode(path, 100, topWanted));
}

// A header of `width` x `height` pixels of `depth` bits a sample and `colorType`, interlaced or not.
QByteArray headerOf(quint32 width, quint32 height, int depth, int colorType, bool interlaced = false) {
    return bigEndian(width) + bigEndian(height) + QByteArray(1, char(depth)) + QByteArray(1, char(colorType)) +
           QByteArray(2, '\0') + QByteArray(1, interlaced ? '\1' : '\0');
}

struct DepthCase {
    const char *name;
    int depth;
    int colorType;
    int samples; // a pixel's, in the file
    bool transparentGrey;
    bool refused; // as Qt's image of it takes 8 bytes a pixel
};

void PrintTo(const DepthCase &depth, std::ostream *out) { *out << depth.name; }

class PngDepthLimitTest : public PngHostileTest, public ::testing::WithParamInterface<DepthCase> {};

// Qt's reader measures a picture against its allocation limit by the image it makes of it: 8 bytes a pixel
// for 16-bit colour (and 16-bit grey with transparency or alpha), 4 for every other form. The library's
// reader refuses what Qt's refuses, as a thumbnail and whole: 400 x 400 pixels take 640 KB at 4 bytes and
// 1.28 MB at 8, either side of a limit of 1 MB.
TEST_P(PngDepthLimitTest, a_picture_is_measured_by_the_image_qts_reader_makes_of_it) {
    const DepthCase &form = GetParam();
    PngParts png;
    png.head = pngChunk("IHDR", headerOf(400, 400, form.depth, form.colorType));
    if (form.transparentGrey)
        png.beforeData = pngChunk("tRNS", QByteArray(2, '\0'));
    png.data = dataChunks(zlibCompressed(noiseRows(QSize(400, 400), form.samples * form.depth / 8, QByteArray(1, '\0'))), 65536);
    const QString path = write(QStringLiteral("depth.png"), png.bytes());
    const int limit = QImageReader::allocationLimit();
    QImageReader::setAllocationLimit(1);

    const bool refusedByQt = readByQt(path).isNull();
    const bool thumbnail = ImageDecoder::decode(path, 100).ok();
    const bool whole = ImageDecoder::decode(path).ok();

    QImageReader::setAllocationLimit(limit);
    EXPECT_EQ(refusedByQt, form.refused);
    EXPECT_EQ(thumbnail, !form.refused) << "as a thumbnail";
    EXPECT_EQ(whole, !form.refused) << "whole";
    EXPECT_TRUE(ImageDecoder::decode(path, 100)) << "within the library's limit";
}

INSTANTIATE_TEST_SUITE_P(Depths, PngDepthLimitTest,
                         ::testing::Values(DepthCase{"eight_bit_colour", 8, 2, 3, false, false},
                                           DepthCase{"sixteen_bit_colour", 16, 2, 3, false, true},
                                           DepthCase{"sixteen_bit_colour_and_alpha", 16, 6, 4, false, true},
                                           DepthCase{"sixteen_bit_grey", 16, 0, 1, false, false},
                                           DepthCase{"sixteen_bit_grey_with_a_transparent_grey", 16, 0, 1, true, true},
                                           DepthCase{"sixteen_bit_grey_and_alpha", 16, 4, 2, false, true}),
                         [](const auto &info) { return std::string(info.param.name); });

struct SideCase {
    const char *name;
    quint32 width;
    quint32 height;
    bool taken;
};

void PrintTo(const SideCase &side, std::ostream *out) { *out << side.name; }

class PngSideTest : public PngHostileTest, public ::testing::WithParamInterface<SideCase> {};

// Qt's reader refuses a side above 1,000,000 pixels ("Invalid IHDR data") in under a millisecond, and so does
// the library, as a thumbnail and as the preview: such a file of a few kilobytes took seconds of CPU and
// hundreds of megabytes to reduce. A side of exactly a million is read.
TEST_P(PngSideTest, a_side_above_a_million_pixels_is_refused_as_qt_refuses_it) {
    const SideCase &side = GetParam();
    PngParts png;
    png.head = pngChunk("IHDR", header(side.width, side.height, 3));
    // Rows of zeros, as small as deflate makes them.
    z_stream stream{};
    ASSERT_EQ(deflateInit(&stream, 9), Z_OK);
    const QByteArray row(qsizetype(side.width) * 3 + 1, '\0');
    QByteArray compressed;
    QByteArray out(1 << 16, '\0');
    for (quint32 y = 0; y <= side.height; ++y) {
        stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(row.constData()));
        stream.avail_in = y < side.height ? uInt(row.size()) : 0;
        do {
            stream.next_out = reinterpret_cast<Bytef *>(out.data());
            stream.avail_out = uInt(out.size());
            deflate(&stream, y < side.height ? Z_NO_FLUSH : Z_FINISH);
            compressed += out.left(out.size() - qsizetype(stream.avail_out));
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    png.data = dataChunks(compressed, 65536);
    const QString path = write(QStringLiteral("side.png"), png.bytes());
    ASSERT_EQ(readByQt(path).isNull(), !side.taken);

    EXPECT_EQ(ImageDecoder::decode(path, 1200).ok(), side.taken) << "as a thumbnail";
    EXPECT_EQ(ImageDecoder::decode(path, 1200, topWanted).ok(), side.taken) << "as the preview";
    EXPECT_EQ(OpenedReader(path).reader != nullptr, side.taken);
}

INSTANTIATE_TEST_SUITE_P(Sides, PngSideTest,
                         ::testing::Values(SideCase{"a_million_and_one_wide", 1'000'001, 2, false},
                                           SideCase{"a_million_and_one_tall", 2, 1'000'001, false},
                                           SideCase{"eight_million_wide", 8'388'607, 1, false},
                                           SideCase{"sixteen_million_tall", 16, 16'000'000, false},
                                           SideCase{"a_million_wide", 1'000'000, 2, true}),
                         [](const auto &info) { return std::string(info.param.name); });

// What the reader holds is bounded by a row of the widest picture it takes, not by what trails the image or a
// padded stream.
TEST_F(PngHostileTest, the_reader_holds_memory_for_its_rows_not_for_what_trails_them) {
    const auto peakOver = [](const QString &path) {
        const OpenedReader opened(path);
        if (!opened.reader)
            return size_t(0);
        while (opened.reader->nextRow()) {
        }
        return opened.reader->peakHeldBytes();
    };

    // A million pixels wide (the widest taken), 30 rows, with 1 KB of image data: a few of its rows.
    PngParts wide;
    wide.head = pngChunk("IHDR", header(1'000'000, 30, 4));
    wide.data = dataChunks(zlibCompressed(QByteArray(1'000'000, '\0')), 8192);
    const QString widePath = write(QStringLiteral("wide.png"), wide.bytes());
    EXPECT_LT(peakOver(widePath), size_t(4) * 4 * 1'000'000);
    EXPECT_FALSE(ImageDecoder::decode(widePath, 1200));

    // A 1 x 1 picture whose stream is padded with 16 MB of empty stored blocks, in one chunk: neither the
    // stream nor a chunk of it is held whole.
    QByteArray stream("\x78\x01", 2);
    const QByteArray emptyStored("\x00\x00\x00\xff\xff", 5);
    for (int block = 0; block < 16 * 1024 * 1024 / 5; ++block)
        stream += emptyStored;
    const QByteArray pixel("\0\x10\x20\x30", 4);
    stream += QByteArray("\x01\x04\x00\xfb\xff", 5) + pixel;
    stream += bigEndian(
        quint32(adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef *>(pixel.constData()), 4)));
    PngParts padded;
    padded.head = pngChunk("IHDR", header(1, 1, 3));
    padded.data = dataChunks(stream, stream.size());
    const QString paddedPath = write(QStringLiteral("padded.png"), padded.bytes());
    ASSERT_FALSE(readByQt(paddedPath).isNull());
    EXPECT_LT(peakOver(paddedPath), size_t(1024 * 1024));
}

// A file followed by far more bytes than memory holds (a sparse terabyte) reads as its picture.
TEST_F(PngHostileTest, a_file_padded_beyond_memory_is_read) {
    const QString path = write(QStringLiteral("padded.png"), noisePng(QSize(400, 300), 3).bytes());
    QFile file(path);
    if (!file.resize(qint64(1) << 40))
        GTEST_SKIP() << "the file system holds no sparse terabyte";
    const Result<QImage> reduced = ImageDecoder::decode(path, 100, topWanted);
    ASSERT_TRUE(reduced) << reduced.error().toStdString();
    EXPECT_EQ(reduced->size(), QSize(100, 75));
    file.remove();
}

// The bytes this process has read from files so far, whichever thread read them.
qint64 bytesReadByProcess() {
    std::ifstream io("/proc/self/io");
    std::string key;
    qint64 value = 0;
    while (io >> key >> value) {
        if (key == "rchar:")
            return value;
    }
    return -1;
}

// A 64 x 64 picture whose image data starts with `padding` bytes of empty image data chunks, after the zlib
// stream's first two bytes.
QString writePaddedPng(const QString &path, qint64 padding) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    const QByteArray stream = zlibCompressed(noiseRows(QSize(64, 64), 3, QByteArray("\0\1\2\3\4", 5)));
    file.write(QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header(64, 64, 3)) +
               pngChunk("IDAT", stream.left(2)));
    QByteArray empties;
    const QByteArray empty = pngChunk("IDAT", {});
    while (empties.size() < 1024 * 1024)
        empties += empty;
    for (qint64 written = 0; written < padding; written += empties.size())
        file.write(empties);
    file.write(pngChunk("IDAT", stream.mid(2)) + pngChunk("IEND", {}));
    return path;
}

class PngCancelTest : public PngHostileTest, public ::testing::WithParamInterface<bool> {};

// Leaving a preview cancels its decode; the decode stops at its next read of the file, however long the
// stretch of the file it is in yields no row: a file of empty image data chunks once went on for seconds
// after the cancel, read through to the end. Told by the bytes read after the cancel, not by the clock.
TEST_P(PngCancelTest, a_decode_cancelled_in_a_padded_stream_stops_at_its_next_read) {
    const bool preview = GetParam();
    constexpr qint64 padding = qint64(96) << 20;
    const QString path = writePaddedPng(m_dir.filePath(QStringLiteral("padded.png")), padding);
    ASSERT_FALSE(path.isEmpty());
    CancellationToken cancellation;
    std::atomic<bool> decoded{false};
    std::atomic<bool> ended{false};
    const qint64 before = bytesReadByProcess();
    std::thread decoding([&] {
        decoded = ImageDecoder::decode(path, 32, preview ? topWanted : TopRows{}, cancellation).ok();
        ended = true;
    });
    // Cancelled well inside the padding.
    const bool inPadding =
        test::waitUntil([&] { return ended || bytesReadByProcess() - before > padding / 8; });
    const qint64 atCancel = bytesReadByProcess();
    cancellation.cancel();
    decoding.join();
    ASSERT_TRUE(inPadding);
    ASSERT_FALSE(decoded);
    EXPECT_LT(bytesReadByProcess() - atCancel, qint64(4) << 20) << "the decode read on after its cancel";
}

INSTANTIATE_TEST_SUITE_P(Requests, PngCancelTest, ::testing::Values(false, true),
                         [](const auto &info) { return std::string(info.param ? "as_the_preview" : "as_a_thumbnail"); });

// `rows` rows of `width` RGB pixels of zeros, as a PNG (deflated as they are made: no file of rows held whole).
QByteArray zeroPng(quint32 width, quint32 rows, int channels) {
    z_stream stream{};
    deflateInit(&stream, Z_BEST_SPEED);
    const QByteArray row(qsizetype(width) * channels + 1, '\0');
    QByteArray compressed;
    QByteArray out(1 << 20, '\0');
    for (quint32 y = 0; y <= rows; ++y) {
        stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(row.constData()));
        stream.avail_in = y < rows ? uInt(row.size()) : 0;
        do {
            stream.next_out = reinterpret_cast<Bytef *>(out.data());
            stream.avail_out = uInt(out.size());
            deflate(&stream, y < rows ? Z_NO_FLUSH : Z_FINISH);
            compressed += out.left(out.size() - qsizetype(stream.avail_out));
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    PngParts png;
    png.head = pngChunk("IHDR", header(width, rows, channels));
    png.data = dataChunks(compressed, 65536);
    return png.bytes();
}

// What a check meets in a process of its own: the test program started afresh, the check being the first
// thing it does beyond starting (gtest's "threadsafe" death tests run it so).
class PngFreshProcessDeathTest : public PngHostileTest {
protected:
    PngFreshProcessDeathTest()
        : m_style(GTEST_FLAG_GET(death_test_style)) {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }
    ~PngFreshProcessDeathTest() override { GTEST_FLAG_SET(death_test_style, m_style); }

private:
    std::string m_style;
};

// The first decode in a process meets the library's allocation limit, as every decode after it does: a
// preview of 36 megapixels (144 MB whole, above Qt's default limit of 128 MB) hands its top over before the
// rest, as the first thing the process decodes. It once met Qt's default and was left to Qt's reader.
TEST_F(PngFreshProcessDeathTest, the_first_decode_in_a_process_meets_the_librarys_allocation_limit) {
    const QString path = write(QStringLiteral("large.png"), zeroPng(6000, 6000, 3));
    const auto firstDecode = [&path] {
        int tops = 0;
        const TopRows top{100, [&tops](const QImage &) { ++tops; }};
        const bool decoded = ImageDecoder::decode(path, 1200, top).ok();
        std::_Exit(decoded && tops == 1 ? 0 : 1);
    };
    EXPECT_EXIT(firstDecode(), ::testing::ExitedWithCode(0), "");
}

// Qt's own readers meet the program's allocation limit from the moment the application is made, before
// anything is decoded: in a process started afresh, whose application is made as the program makes its
// own, Qt's reader alone (as the clipboard's and other readers of Qt's use it) reads a picture of 36
// megapixels, 144 MB whole, above Qt's default limit of 128 MB.
TEST_F(PngFreshProcessDeathTest, qts_own_readers_meet_the_librarys_limit_once_the_application_is_made) {
    const QString path = write(QStringLiteral("large.png"), zeroPng(6000, 6000, 3));
    const auto firstRead = [&path] {
        QImageReader reader(path);
        std::_Exit(reader.read().isNull() ? 1 : 0);
    };
    EXPECT_EXIT(firstRead(), ::testing::ExitedWithCode(0), "");
}

// The memory figure `field` (such as "VmSize:") of this process's status, in bytes; -1 when it is not there.
qint64 statusBytes(const std::string &field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0)
            return std::stoll(line.substr(field.size())) * 1024;
    }
    return -1;
}

// A large picture read whole, as the text of a tall page is read from it, holds little more than itself at
// its peak, opaque or not. An opaque one was read into a 24-bit picture and converted after, holding both: a
// 2048 × 65,536 page took 1.75 times its picture.
TEST_F(PngFreshProcessDeathTest, a_large_picture_read_whole_holds_little_more_than_itself_at_its_peak) {
#if defined(__SANITIZE_ADDRESS__) || TARVEL_THREAD_SANITIZER
    GTEST_SKIP() << "a sanitizer maps its own memory beside each block";
#endif
    for (const int channels : {3, 4}) {
        const QString path = write(QStringLiteral("large-%1.png").arg(channels), zeroPng(6000, 6000, channels));
        const auto readWhole = [&path] {
            forgetPeakMemory();
            const qint64 before = statusBytes("VmRSS:");
            const Result<QImage> image = ImageDecoder::decode(path);
            const qint64 added = peakResidentBytes() - before;
            std::_Exit(image.ok() && added < image->sizeInBytes() * 5 / 4 ? 0 : 1);
        };
        EXPECT_EXIT(readWhole(), ::testing::ExitedWithCode(0), "") << channels << " channels";
    }
}

// A file a page could hand to a capture, made to cost its reader time and memory.
struct CostlyFile {
    const char *name;
    std::function<QByteArray()> bytes;
    bool decodes; // as Qt's reader reads it
};

void PrintTo(const CostlyFile &file, std::ostream *out) { *out << file.name; }

class PngCostTest : public PngFreshProcessDeathTest, public ::testing::WithParamInterface<CostlyFile> {};

// A hostile file costs no more than its picture: probed, made into a thumbnail as the library makes one, and
// read whole, in a process of its own that stays below 512 MB. The text chunks once took 28 s and 1.6 GB
// (Qt's reader inflates each and keeps it), and the interlaced header zero-filled a gigabyte before it
// failed for want of data.
TEST_P(PngCostTest, is_probed_and_decoded_below_half_a_gigabyte) {
    const CostlyFile &costly = GetParam();
    const QString path = write(QStringLiteral("costly.png"), costly.bytes());
    const auto probeAndDecode = [&path, &costly] {
        const std::optional<ImageProbe> probe = ImageDecoder::probe(path);
        const bool thumbnail = ImageDecoder::decode(path, ThumbnailFiles::smallMaxPixelSize).ok();
        const bool reduced = ImageDecoder::decode(path, 64, topWanted).ok();
        const bool whole = ImageDecoder::decode(path).ok();
        const bool asQtReads = thumbnail == costly.decodes && reduced == costly.decodes && whole == costly.decodes;
        // ThreadSanitizer writes its shadow of a block as the block is allocated: the interlaced picture's
        // gigabyte, untouched by the decoder (26 MB at its peak in other builds), costs 557 MB of the tool's.
        const bool withinMemory = TARVEL_THREAD_SANITIZER || peakResidentBytes() < (qint64(512) << 20);
        std::_Exit(probe && asQtReads && withinMemory ? 0 : 1);
    };
    EXPECT_EXIT(probeAndDecode(), ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(
    Files, PngCostTest,
    ::testing::Values(
        // 1.5 MB holding 200 compressed text chunks of 7.9 MB each inflated, just within libpng's limit for
        // a chunk's memory.
        CostlyFile{"two_hundred_large_compressed_texts",
                   [] {
                       PngParts png = noisePng(QSize(200, 150), 3);
                       const QByteArray text = compressedTextChunk(7'900'000);
                       for (int chunk = 0; chunk < 200; ++chunk)
                           png.beforeData += text;
                       return png.bytes();
                   },
                   true},
        // 57 bytes claiming 16,000 x 16,000 interlaced pixels (1 GB, within the allocation limit) and
        // holding none.
        CostlyFile{"an_interlaced_header_without_data",
                   [] {
                       PngParts png;
                       png.head = pngChunk("IHDR", headerOf(16'000, 16'000, 8, 6, true));
                       png.data = pngChunk("IDAT", {});
                       return png.bytes();
                   },
                   false}),
    [](const auto &info) { return std::string(info.param.name); });

// The address space this process has mapped, in bytes.
qint64 mappedBytes() { return statusBytes("VmSize:"); }

// A decode on a thread of ours that cannot have the memory it needs fails, and the process goes on: under a
// limit on its address space, a picture a million pixels wide (libpng's rows and the reduction's sums take
// some 30 MB) once ended the process, from the thread that read its rows ahead.
TEST_F(PngFreshProcessDeathTest, a_decode_that_cannot_have_its_memory_fails_and_the_process_goes_on) {
#if defined(__SANITIZE_ADDRESS__) || TARVEL_THREAD_SANITIZER
    GTEST_SKIP() << "a sanitizer's allocator ends the process on a failed allocation rather than throw";
#endif
    const QString path = write(QStringLiteral("wide.png"), zeroPng(1'000'000, 8, 4));
    const auto decodeUnderLimit = [&path] {
        std::mutex mutex;
        std::condition_variable limited;
        bool started = false;
        bool decoded = true;
        // The decoding thread is made first: its stack is mapped before the limit.
        std::thread decoding([&] {
            std::unique_lock lock(mutex);
            limited.wait(lock, [&started] { return started; });
            decoded = ImageDecoder::decode(path, 1200, topWanted).ok();
        });
        const rlim_t mapped = rlim_t(mappedBytes() + (24 << 20));
        const rlimit limit{mapped, mapped};
        setrlimit(RLIMIT_AS, &limit);
        {
            const std::lock_guard lock(mutex);
            started = true;
        }
        limited.notify_all();
        decoding.join();
        std::_Exit(decoded ? 1 : 0);
    };
    EXPECT_EXIT(decodeUnderLimit(), ::testing::ExitedWithCode(0), "");
}

// A reduction whose result cannot have its memory fails the decode: under a limit on its address space, a
// picture 16,000 pixels wide reduced by a pixel (128 MB of result) once came back as a null picture, and as
// a success.
TEST_F(PngFreshProcessDeathTest, a_reduction_that_cannot_have_its_memory_fails_the_decode) {
#if defined(__SANITIZE_ADDRESS__) || TARVEL_THREAD_SANITIZER
    GTEST_SKIP() << "a sanitizer maps its own memory beside each block";
#endif
    const QString path = write(QStringLiteral("wide.png"), zeroPng(16'000, 2'000, 3));
    const auto decodeUnderLimit = [&path] {
        const rlim_t mapped = rlim_t(mappedBytes() + (64 << 20));
        const rlimit limit{mapped, mapped};
        setrlimit(RLIMIT_AS, &limit);
        const Result<QImage> decoded = ImageDecoder::decode(path, 15'999);
        std::_Exit(!decoded && decoded.error().contains(QStringLiteral("out of memory")) ? 0 : 1);
    };
    EXPECT_EXIT(decodeUnderLimit(), ::testing::ExitedWithCode(0), "");
}

} // namespace
