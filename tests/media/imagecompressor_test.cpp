/*
 * Recompresses images in place and checks what is reported and what is left on disk. The choice
 * among JPEG qualities is tested without pictures, through an encoder that returns as many bytes
 * as the test sets for each quality. The file tests write a fixture to a temporary folder, run the
 * compressor on its path, then compare the result with the file, the folder's listing and the
 * console lines. A file that gets no smaller, has an unsupported format or cannot be decoded is
 * expected to keep its size and report no savings.
 */
#include "media/imagecompressor.h"
#include "media/heiffunctions.h"
#include "media/imagedecoder.h"
#include "media/imageencoder.h"

#include "support/imagefixtures.h"
#include "platform/blockingwait.h"
#include "platform/consolecapture.h"
#include "support/qtprinters.h"
#include "support/requiredtool.h"

#include <QColorSpace>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QMap>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>


using namespace tarvel;
using namespace tarvel::test;

namespace {

struct LadderCase {
    double quality;
    QList<double> expected;
};

class JpegQualityLadderTest : public ::testing::TestWithParam<LadderCase> {};

TEST_P(JpegQualityLadderTest, tries_the_quality_and_two_lower_steps_down_to_0_7) {
    EXPECT_EQ(ImageCompressor::jpegQualityLadder(GetParam().quality), GetParam().expected);
}

// The lists are compared exactly, so the steps are written as sums: 0.85 + -0.05 need not be the
// same double as 0.8. Steps below 0.7 fall away: 0.75 keeps 0.7 but not 0.65, 0.72 keeps only
// itself, and 0.5, itself below the floor, leaves an empty ladder.
INSTANTIATE_TEST_SUITE_P(Qualities, JpegQualityLadderTest,
                         ::testing::Values(LadderCase{0.85, {0.85, 0.85 + -0.05, 0.85 + -0.1}},
                                           LadderCase{0.8, {0.8, 0.8 + -0.05, 0.8 + -0.1}},
                                           LadderCase{0.75, {0.75, 0.7}}, LadderCase{0.72, {0.72}},
                                           LadderCase{0.5, {}}));

// An encoder whose output size per quality the test decides.
ImageCompressor::JpegEncoder fakeEncoder(QMap<double, qsizetype> sizes, QList<double> *asked = nullptr) {
    // The sizes are copied into the encoder, but the list of asked qualities is only pointed to
    // and must outlive it.
    return [sizes, asked](double quality) -> Result<QByteArray> {
        // Noted before the lookup, so that qualities that fail are counted as well.
        if (asked)
            asked->append(quality);
        // The ladder computes its qualities, which may differ from the literals in the last bits;
        // a plain lookup by key could miss them.
        for (auto it = sizes.cbegin(); it != sizes.cend(); ++it) {
            if (qFuzzyCompare(it.key(), quality))
                return QByteArray(it.value(), 'x');
        }
        // A quality left out of the map fails, which is how a test makes one step of the ladder
        // fail.
        return Result<QByteArray>::failure("cannot encode");
    };
}

TEST(ChooseJpegEncodingTest, a_lower_quality_must_save_more_than_5_percent) {
    // 0.8 saves 4 % and is passed over; 0.75 saves 6 % on the first encoding and is taken.
    EXPECT_EQ(ImageCompressor::chooseJpegEncoding(0.85, fakeEncoder({{0.85, 1000}, {0.8, 960}, {0.75, 940}}))
                  ->size(),
              940);
    // Each step is measured against the best so far: 0.8 is taken, then 0.75 saves only 2 % on it.
    EXPECT_EQ(ImageCompressor::chooseJpegEncoding(0.85, fakeEncoder({{0.85, 1000}, {0.8, 900}, {0.75, 882}}))
                  ->size(),
              900);
    // 0.8 comes out larger and is passed over; 0.75 saves only 1 % on the first encoding, so that
    // one stays.
    EXPECT_EQ(ImageCompressor::chooseJpegEncoding(0.85, fakeEncoder({{0.85, 1000}, {0.8, 1100}, {0.75, 990}}))
                  ->size(),
              1000);
}

TEST(ChooseJpegEncodingTest, the_threshold_lies_exactly_at_5_percent) {
    struct Case {
        qsizetype lowerSize; // of 1000 bytes at the quality asked for
        qsizetype chosenSize;
    };
    // These save 4.5 %, 5 % and 5.5 %: exactly 5 % is not yet enough. Both lower qualities give
    // the same size, so the second step can never add a saving that hides the decision on the
    // first.
    for (const Case &tested : {Case{955, 1000}, Case{950, 1000}, Case{945, 945}}) {
        SCOPED_TRACE(tested.lowerSize);
        const Result<QByteArray> chosen = ImageCompressor::chooseJpegEncoding(
            0.85, fakeEncoder({{0.85, 1000}, {0.8, tested.lowerSize}, {0.75, tested.lowerSize}}));
        ASSERT_TRUE(chosen);
        EXPECT_EQ(chosen->size(), tested.chosenSize);
    }
}

// 0.8 is missing from the map and fails, yet the search goes on to 0.75, which saves 20 % on the
// first encoding.
TEST(ChooseJpegEncodingTest, encodes_the_quality_asked_for_once_and_passes_over_failing_steps) {
    QList<double> asked;
    const Result<QByteArray> chosen =
        ImageCompressor::chooseJpegEncoding(0.85, fakeEncoder({{0.85, 1000}, {0.75, 800}}, &asked));

    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->size(), 800);
    // One call for each step of the ladder, the failing one included; a second encoding at 0.85
    // would make it four.
    EXPECT_EQ(asked.size(), 3);
}

// Only 0.8 could be encoded here. Without the encoding at the quality asked for there is nothing
// to measure against, so the whole choice fails.
TEST(ChooseJpegEncodingTest, fails_when_the_first_encoding_fails) {
    EXPECT_FALSE(ImageCompressor::chooseJpegEncoding(0.85, fakeEncoder({{0.8, 10}})));
}

TEST(CompressionResultTest, measures_savings_and_summarises_them) {
    // 1000 - 871 = 129 bytes, or 12.9 %; the summary cuts this to 12 and does not round it to 13.
    const CompressionResult result = CompressionResult::measured(1000, 871, true);
    EXPECT_EQ(result, (CompressionResult{1000, 871, 129, 12.9, true, std::nullopt}));
    EXPECT_TRUE(result.summary().startsWith("Saved ")) << result.summary().toStdString();
    EXPECT_TRUE(result.summary().endsWith(" (12%)")) << result.summary().toStdString();

    // A larger result counts as no saving, not as a negative one, and an original of 0 bytes gives
    // 0 % where a plain division would have no answer.
    EXPECT_EQ(CompressionResult::measured(1000, 1200, true).savedBytes, 0);
    EXPECT_EQ(CompressionResult::measured(1000, 1200, true).savedPercentage, 0);
    EXPECT_EQ(CompressionResult::measured(0, 0, true).savedPercentage, 0);
    EXPECT_EQ(CompressionResult::measured(5, 5, false, QStringLiteral("Compression failed")).summary(),
              "Compression failed");
    // A failure that carries no message still gets a text to show.
    EXPECT_EQ(CompressionResult::measured(5, 5, false).summary(), "Unknown error");
}

class ImageCompressorTest : public ::testing::Test {
protected:
    // Checked with EXPECT because the ASSERT macros return without a value and so cannot stand in
    // a function that returns one.
    QString write(const QString &name, const QByteArray &bytes) {
        const QString path = m_dir.filePath(name);
        EXPECT_TRUE(writeBytes(path, bytes));
        return path;
    }

    // Only the file itself is left: nothing written beside it stays behind.
    QStringList folderEntries() const { return QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden); }

    QTemporaryDir m_dir;
    ConsoleCapture m_console;
};

TEST_F(ImageCompressorTest, a_missing_file_is_not_found) {
    EXPECT_EQ(ImageCompressor::compressFile(m_dir.filePath("gone.jpg"), 0.85),
              (CompressionResult{0, 0, 0, 0, false, QStringLiteral("File not found")}));
}

// A file passed over reports its own size twice, so that sums over many results stay right; only
// the message tells why nothing was done.
TEST_F(ImageCompressorTest, formats_other_than_png_jpeg_heic_and_webp_are_unsupported) {
    const QString path = write("anim.gif", gif({flatImage(QSize(8, 8), Qt::red)}, 10));
    const qint64 size = QFileInfo(path).size();

    EXPECT_EQ(ImageCompressor::compressFile(path, 0.85),
              (CompressionResult{size, size, 0, 0, false, QStringLiteral("Unsupported format")}));
}

// Even at a quality of 0.5 the bytes stay the same, and unlike a PNG that would not shrink, the
// file leaves no line on the console.
TEST_F(ImageCompressorTest, webp_is_left_alone_as_a_success) {
    const QByteArray webp = encoded(busyImage(QSize(200, 200)), "webp", 100);
    const QString path = write("image.webp", webp);

    EXPECT_EQ(ImageCompressor::compressFile(path, 0.5),
              (CompressionResult{webp.size(), webp.size(), 0, 0, true, std::nullopt}));
    EXPECT_EQ(readBytes(path), webp);
    EXPECT_TRUE(m_console.lines().isEmpty());
}

TEST_F(ImageCompressorTest, a_jpeg_is_replaced_by_a_smaller_encoding_in_place) {
    const QByteArray original = encoded(busyImage(QSize(800, 600)), "jpeg", 100);
    const QString path = write("Photo.JPG", original); // the extension in any case

    const CompressionResult result = ImageCompressor::compressFile(path, 0.85);

    EXPECT_TRUE(result.success);
    EXPECT_EQ(result.originalSize, original.size());
    EXPECT_EQ(result.compressedSize, QFileInfo(path).size());
    // The fixture is encoded at quality 100 and the ladder starts at 0.85, which leaves room for a
    // saving of more than a third.
    EXPECT_GT(result.savedBytes, original.size() / 3);
    EXPECT_EQ(folderEntries(), QStringList{"Photo.JPG"});
    EXPECT_EQ(QImageReader(path).format(), "jpeg");
    EXPECT_EQ(QImageReader(path).size(), QSize(800, 600));
    EXPECT_EQ(m_console.lines(),
              QStringList{
                  QStringLiteral("📦 JPEG: %1 -> %2 bytes").arg(original.size()).arg(result.compressedSize)});
}

TEST_F(ImageCompressorTest, a_turned_jpeg_stays_upright_and_keeps_its_colour_profile) {
    QImage stored = busyImage(QSize(400, 200));
    // The temporary painter ends with the statement, so the painting is done before the image is
    // used again. Orientation 6 asks for a quarter turn clockwise, which takes this corner to the
    // top right: x 140 to 199, y 0 to 59 of the upright 200 by 400 picture.
    QPainter(&stored).fillRect(QRect(0, 0, 60, 60), Qt::red);
    stored.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
    const QString path = write("phone.jpg", jpegWithOrientation(stored, 6, 100));

    const CompressionResult result = ImageCompressor::compressFile(path, 0.85);

    ASSERT_TRUE(result.success);
    // Without a saving the file would still be the original, and the checks below would say
    // nothing about the new encoding.
    ASSERT_GT(result.savedBytes, 0);
    QImageReader reader(path);
    reader.setAutoTransform(true);
    // The turn must be in the pixels and no longer in the tag; with both, a viewer would turn the
    // picture twice.
    EXPECT_EQ(reader.transformation(), QImageIOHandler::TransformationNone);
    const QImage upright = reader.read();
    EXPECT_EQ(upright.size(), QSize(200, 400));
    EXPECT_TRUE(closeTo(upright.pixel(190, 10), Qt::red, 20));
    EXPECT_EQ(upright.colorSpace(), QColorSpace(QColorSpace::DisplayP3));
}

TEST_F(ImageCompressorTest, a_png_that_would_not_shrink_stays_untouched) {
    const QByteArray original = encoded(busyImage(QSize(300, 200)), "png");
    const QString path = write("shot.png", original);

    const CompressionResult result = ImageCompressor::compressFile(path, 0.85);

    EXPECT_EQ(result, (CompressionResult{original.size(), original.size(), 0, 0, true, std::nullopt}));
    EXPECT_EQ(readBytes(path), original);
    EXPECT_EQ(folderEntries(), QStringList{"shot.png"});
    // The line is written although the file is not replaced, with the original size on both sides.
    EXPECT_EQ(m_console.lines(), QStringList{QStringLiteral("📦 PNG: %1 -> %1 bytes").arg(original.size())});
}

TEST_F(ImageCompressorTest, an_uncompressed_png_is_replaced_by_a_smaller_png) {
    const QImage image = busyImage(QSize(300, 200));
    const QByteArray original = encoded(image, "png", 100); // stored without deflate
    const QString path = write("shot.png", original);

    const CompressionResult result = ImageCompressor::compressFile(path, 0.85);

    EXPECT_TRUE(result.success);
    EXPECT_GT(result.savedBytes, 0);
    // PNG loses nothing, so the pixels must match exactly; the conversion is there because images
    // of different formats never compare equal.
    EXPECT_EQ(QImage(path).convertToFormat(QImage::Format_RGB32), image);
    EXPECT_EQ(folderEntries(), QStringList{"shot.png"});
}

// A decoded QImage holds a single picture, so encoding it again would save space only by dropping
// the other frames.
TEST_F(ImageCompressorTest, an_animated_png_is_left_whole) {
    const QByteArray original = animatedPng(busyImage(QSize(300, 200)), 8);
    const QString path = write("anim.png", original);

    const CompressionResult result = ImageCompressor::compressFile(path, 0.85);

    EXPECT_TRUE(result.success);
    EXPECT_EQ(result.savedBytes, 0);
    EXPECT_EQ(readBytes(path), original);
}

TEST_F(ImageCompressorTest, a_file_that_cannot_be_decoded_fails_and_stays_as_it_was) {
    const QString path = write("broken.jpeg", "\xFF\xD8 not really a jpeg");

    // The size is the two marker bytes and the 18 characters after them.
    EXPECT_EQ(ImageCompressor::compressFile(path, 0.85),
              (CompressionResult{20, 20, 0, 0, false, QStringLiteral("Compression failed")}));
    EXPECT_EQ(readBytes(path), "\xFF\xD8 not really a jpeg");
    EXPECT_EQ(folderEntries(), QStringList{"broken.jpeg"});
}

TEST_F(ImageCompressorTest, heic_and_heif_are_recompressed_as_heic_keeping_name_exif_and_profile) {
    if (!HeifFunctions::loaded()->heif_have_encoder_for_format(heif_compression_HEVC))
        SKIP_WITHOUT_TOOL("libheif's HEVC encoder, to make the fixture and recompress");
    QImage image = busyImage(QSize(320, 240));
    image.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
    // Made at full quality, so that recompressing at 0.5 has something to save.
    const Result<QByteArray> original = ImageEncoder::encodeHeic(image, 1.0, exifWithOrientation(1));
    ASSERT_TRUE(original) << original.error().toStdString();

    for (const QString name : {"photo.heic", "photo.HEIF"}) {
        const QString path = write(name, *original);

        const CompressionResult result = ImageCompressor::compressFile(path, 0.5);

        EXPECT_TRUE(result.success) << name.toStdString();
        EXPECT_GT(result.savedBytes, 0);
        // The file is read back from its old path, so the new encoding must have taken the place
        // of the old one under the same name, Exif included.
        EXPECT_EQ(exifOrientation(ImageDecoder::heifExif(path)), 1);
        const Result<QImage> decoded = ImageDecoder::decode(path);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->size(), QSize(320, 240));
        EXPECT_EQ(decoded->colorSpace(), QColorSpace(QColorSpace::DisplayP3));
        // With the file itself gone, whatever the listing after the loop still finds was left
        // behind by the compressor.
        QFile::remove(path);
    }
    EXPECT_TRUE(folderEntries().isEmpty());
}

TEST_F(ImageCompressorTest, compress_runs_on_the_compressor_and_returns_the_same_result) {
    const QByteArray original = encoded(busyImage(QSize(400, 300)), "jpeg", 100);
    const QString path = write("photo.jpg", original);
    ImageCompressor compressor;

    // Waits here for the asynchronous run to finish; the checks that follow read the file only
    // after it has been replaced.
    const CompressionResult result = blockingWait(compressor.compress(path, 0.85));

    EXPECT_TRUE(result.success);
    EXPECT_EQ(result.originalSize, original.size());
    EXPECT_EQ(result.compressedSize, QFileInfo(path).size());
    EXPECT_GT(result.savedBytes, 0);
}

} // namespace
