/*
 * Checks that a PDF's first page is measured and drawn, both directly and through the general
 * image decoder. The fixture writes a fresh page of 200 x 100 points for each test, and renders
 * are judged by their size and, for several of them, by one sampled pixel in each half. Damaged
 * and misnamed files show that recognising a PDF by its content is separate from being able to
 * read it.
 */
#include "media/imagedecoder.h"
#include "media/pdffirstpage.h"

#include "support/imagefixtures.h"
#include "support/pdffixtures.h"
#include "support/qtprinters.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tarvel;
using namespace tarvel::test;

namespace {

// Allows each colour channel to be off by up to 8, so a red of 247 passes for 255 and 246 does
// not. Alpha is not compared.
bool isNear(QColor actual, QColor expected) {
    return std::abs(actual.red() - expected.red()) <= 8 && std::abs(actual.green() - expected.green()) <= 8 &&
           std::abs(actual.blue() - expected.blue()) <= 8;
}

class PdfFirstPageTest : public ::testing::Test {
protected:
    // The members are initialised before this body runs, so the path is ready. An ASSERT cannot be
    // used in a constructor, so a failed write is recorded without stopping the test.
    PdfFirstPageTest() { EXPECT_TRUE(writeHalfRedPdf(pdf, QSizeF(200, 100))); }

    // Left half unpainted (white on paper), right half red.
    static void expectHalfRed(const QImage &page) {
        // Samples the middle of each half, away from the blended edge between them: on a 200 x 100
        // page, x is 50 and 150 at y 50.
        EXPECT_TRUE(isNear(page.pixelColor(page.width() / 4, page.height() / 2), Qt::white));
        EXPECT_TRUE(isNear(page.pixelColor(page.width() * 3 / 4, page.height() / 2), Qt::red));
    }

    // Must stay declared before `pdf`, whose initialiser asks it for the path.
    QTemporaryDir dir;
    // An extension that says otherwise: PDFs are recognised by content.
    QString pdf = dir.filePath(QStringLiteral("document.bin"));
};

TEST_F(PdfFirstPageTest, the_first_page_is_measured_in_points_and_drawn_on_white) {
    EXPECT_TRUE(PdfFirstPage::isPdf(pdf));
    EXPECT_EQ(PdfFirstPage::pageSize(pdf), QSize(200, 100));

    // A bound of 0 sets no limit and gives one pixel per point.
    const Result<QImage> natural = PdfFirstPage::render(pdf, 0);
    ASSERT_TRUE(natural.ok()) << natural.error().toStdString();
    EXPECT_EQ(natural->size(), QSize(200, 100));
    expectHalfRed(*natural);

    // The bound applies to the long side: 200 becomes 50, a quarter, so 100 becomes 25.
    EXPECT_EQ(PdfFirstPage::render(pdf, 50)->size(), QSize(50, 25));
    EXPECT_EQ(PdfFirstPage::render(pdf, 4000)->size(), QSize(200, 100)); // never enlarged
    // Unlike `render`, this enlarges to reach the side asked for: 200 to 1600 is eight times, so
    // 100 becomes 800.
    const Result<QImage> legible = PdfFirstPage::renderAtLongSide(pdf, 1600);
    ASSERT_TRUE(legible.ok());
    EXPECT_EQ(legible->size(), QSize(1600, 800));
    expectHalfRed(*legible);
}

TEST_F(PdfFirstPageTest, the_image_decoder_reads_a_pdf_as_its_first_page) {
    EXPECT_EQ(ImageDecoder::probe(pdf), (ImageProbe{QSize(200, 100), 1, std::nullopt}));
    const Result<QImage> thumbnail = ImageDecoder::decode(pdf, 100);
    ASSERT_TRUE(thumbnail.ok()) << thumbnail.error().toStdString();
    EXPECT_EQ(thumbnail->size(), QSize(100, 50));
    expectHalfRed(*thumbnail);
}

TEST_F(PdfFirstPageTest, a_damaged_pdf_and_other_files_are_refused) {
    const QString damaged = dir.filePath(QStringLiteral("damaged.pdf"));
    // The opening signature alone makes it count as a PDF, while measuring, drawing and decoding
    // all need a document that loads.
    ASSERT_TRUE(writeBytes(damaged, "%PDF-1.7\nnothing that follows makes a document"));
    EXPECT_TRUE(PdfFirstPage::isPdf(damaged));
    EXPECT_EQ(PdfFirstPage::pageSize(damaged), std::nullopt);
    EXPECT_FALSE(PdfFirstPage::render(damaged, 0).ok());
    EXPECT_EQ(ImageDecoder::probe(damaged), std::nullopt);
    EXPECT_FALSE(ImageDecoder::decode(damaged).ok());

    // The reverse mismatch: a PNG under a PDF's extension must be decoded as the 8 x 8 image it
    // holds.
    const QString png = dir.filePath(QStringLiteral("page.pdf"));
    ASSERT_TRUE(writeBytes(png, encoded(flatImage(QSize(8, 8), Qt::blue), "png")));
    EXPECT_FALSE(PdfFirstPage::isPdf(png));
    EXPECT_EQ(ImageDecoder::decode(png)->size(), QSize(8, 8));
}

} // namespace
