/*
 * Checks two separate pieces. errorOf() must turn a llama.cpp message back into the right error
 * kind, and VectorImageRasterizer must turn SVG and PDF files into PNGs of a known size and
 * colour. The rasterizer tests write their input into a temporary folder, have it drawn to a PNG,
 * load that into memory and probe single pixels on either side of a colour edge. Each also feeds
 * in a damaged file and expects no PNG.
 */
#include "services/llamacppvisioninference.h"
#include "services/llamacpperror.h"
#include "services/vectorimagerasterizer.h"
#include "support/pdffixtures.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tarvel::test {
namespace {

using Vision = VisionError::Kind;
using Llama = LlamaCppError::Kind;

struct MessageCase {
    QString message;
    Vision kind;
};

class ServiceMessages : public ::testing::TestWithParam<MessageCase> {};

TEST_P(ServiceMessages, each_service_message_keeps_its_kind_for_the_retry_policy) {
    // Only the text goes in, so the kind has to be recovered from the wording alone, and the text
    // must come back unaltered.
    const VisionError error = LlamaCppVisionInference::errorOf(GetParam().message);
    EXPECT_EQ(error.kind, GetParam().kind) << GetParam().message.toStdString();
    EXPECT_EQ(error.message, GetParam().message);
}

// The first seven messages come from LlamaCppError::message() itself, so rewording one there
// without errorOf() following fails here. The last two are plain text, and the final one matches
// no known wording and falls to `other`.
INSTANTIATE_TEST_SUITE_P(
    Messages, ServiceMessages,
    ::testing::Values(MessageCase{LlamaCppError{Llama::serverStartFailed, "exit 1"}.message(), Vision::serverStartFailed},
                      MessageCase{LlamaCppError{Llama::modelNotFound, "qwen"}.message(), Vision::modelNotFound},
                      MessageCase{LlamaCppError{Llama::analysisFailed, "HTTP 503"}.message(), Vision::analysisFailed},
                      MessageCase{LlamaCppError{Llama::invalidResponse, "no JSON"}.message(), Vision::invalidResponse},
                      MessageCase{LlamaCppError{Llama::serverNotFound, {}}.message(), Vision::serverNotFound},
                      MessageCase{LlamaCppError{Llama::modelNotDownloaded, {}}.message(), Vision::modelNotDownloaded},
                      MessageCase{LlamaCppError{Llama::timeout, {}}.message(), Vision::timeout},
                      MessageCase{QStringLiteral("llama-server is not running"), Vision::serverNotRunning},
                      MessageCase{QStringLiteral("Could not connect to the server"), Vision::other}),
    [](const ::testing::TestParamInfo<MessageCase> &info) { return std::to_string(info.index); });

// A failed open is only an EXPECT, since ASSERT cannot be used in a function that returns a value.
// `file` is flushed and closed as it goes out of scope, so the bytes are on disk before a caller
// uses the path.
QString writeFile(const QTemporaryDir &folder, const QString &name, const QByteArray &bytes) {
    const QString path = folder.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

// The PNG the rasterizer drew for `path` (removed again); a null image when it drew none.
QImage rasterised(const QString &path) {
    const Result<QString> png = VectorImageRasterizer::rasterizeToTemporaryPNG(path);
    if (!png)
        return QImage();
    // Loaded completely into memory here, which is why the PNG can be removed on the next line.
    const QImage image(*png);
    QFile::remove(*png);
    return image;
}

TEST(VectorImageRasterizer, an_svg_is_drawn_on_white_at_the_long_side_and_a_broken_one_is_refused) {
    QTemporaryDir folder;
    const QString svg =
        writeFile(folder, QStringLiteral("logo.svg"),
                  R"(<svg xmlns="http://www.w3.org/2000/svg" width="200" height="100">)"
                  R"(<rect x="100" y="0" width="100" height="100" fill="#ff0000"/></svg>)");
    EXPECT_TRUE(VectorImageRasterizer::isVectorImage(svg));
    EXPECT_FALSE(VectorImageRasterizer::isVectorImage(folder.filePath(QStringLiteral("photo.png"))));

    const QImage image = rasterised(svg);
    // The long side becomes 1600, so 200x100 is scaled by 8 to 1600x800. The red half then starts
    // at x = 100 * 8 = 800, with pixel 10 to its left and pixel 1500 to its right.
    EXPECT_EQ(image.size(), QSize(1600, 800));
    EXPECT_EQ(image.pixelColor(10, 10), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(1500, 400), QColor(Qt::red));

    const QString broken = writeFile(folder, QStringLiteral("broken.svg"), "not an svg");
    EXPECT_FALSE(VectorImageRasterizer::rasterizeToTemporaryPNG(broken));
}

TEST(VectorImageRasterizer, a_pdf_is_drawn_as_its_first_page_on_white_at_the_long_side) {
    QTemporaryDir folder;
    const QString pdf = folder.filePath(QStringLiteral("brochure.pdf"));
    ASSERT_TRUE(writeHalfRedPdf(pdf, QSizeF(100, 200)));
    EXPECT_TRUE(VectorImageRasterizer::isVectorImage(pdf));

    const QImage image = rasterised(pdf);
    // For a portrait page the height is the long side: 100x200 is scaled by 8 to 800x1600. The
    // colours meet at x = 400, between the two probes at 200 and 600.
    EXPECT_EQ(image.size(), QSize(800, 1600));
    EXPECT_EQ(image.pixelColor(200, 800), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(600, 800), QColor(Qt::red));

    const QString broken = writeFile(folder, QStringLiteral("broken.pdf"), "%PDF-1.4 but nothing more");
    EXPECT_FALSE(VectorImageRasterizer::rasterizeToTemporaryPNG(broken));
}

} // namespace
} // namespace tarvel::test
