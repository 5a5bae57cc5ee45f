/*
 * Checks the two ways text becomes a FileType, which differ in strictness. fileTypeFromExtension
 * ignores letter case and answers image for what it does not know, so it gives a type for each
 * text tried. fileTypeRawValues reads stored text exactly and gives no value for anything else.
 */
#include "model/filetype.h"

#include <gtest/gtest.h>

using namespace tarvel;

struct ExtensionCase {
    const char *extension;
    FileType expected;
};

class FileTypeFromExtension : public ::testing::TestWithParam<ExtensionCase> {};

TEST_P(FileTypeFromExtension, ignores_letter_case_and_defaults_to_image) {
    EXPECT_EQ(fileTypeFromExtension(QString::fromLatin1(GetParam().extension)), GetParam().expected);
}

// Since image is also the fallback, the result for "txt" or an empty extension is the same as for
// "png".
INSTANTIATE_TEST_SUITE_P(
    Extensions, FileTypeFromExtension,
    ::testing::Values(ExtensionCase{"JPG", FileType::image}, ExtensionCase{"Jpeg", FileType::image},
                      ExtensionCase{"HEIC", FileType::image}, ExtensionCase{"png", FileType::image},
                      ExtensionCase{"webp", FileType::image}, ExtensionCase{"MOV", FileType::video},
                      ExtensionCase{"mkv", FileType::video}, ExtensionCase{"m4v", FileType::video},
                      ExtensionCase{"WebM", FileType::video}, ExtensionCase{"avi", FileType::video},
                      ExtensionCase{"mp4", FileType::video}, ExtensionCase{"GIF", FileType::gif},
                      ExtensionCase{"svg", FileType::svg}, ExtensionCase{"PDF", FileType::pdf},
                      ExtensionCase{"tif", FileType::image}, ExtensionCase{"raw", FileType::image},
                      ExtensionCase{"txt", FileType::image}, ExtensionCase{"", FileType::image},
                      // an extension is given without its dot; with one it is just unknown
                      ExtensionCase{".mov", FileType::image}));

TEST(FileTypeStoredText, every_case_reads_back_from_its_own_text) {
    const QList<FileType> cases = fileTypeRawValues.cases();
    // Fixes the order as well as the members, because the loop below pairs cases and texts by
    // index.
    ASSERT_EQ(cases, (QList<FileType>{FileType::image, FileType::video, FileType::gif, FileType::svg,
                                      FileType::pdf}));
    const QStringList texts{"image", "video", "gif", "svg", "pdf"};
    for (qsizetype i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(fileTypeRawValues.text(cases[i]), texts[i]);
        EXPECT_EQ(fileTypeRawValues.parse(texts[i]), cases[i]);
    }
}

TEST(FileTypeStoredText, other_texts_are_no_file_type) {
    // "jpg" is an extension but no stored text, and " gif" fails because spaces are not trimmed.
    for (const char *text : {"Image", "VIDEO", "jpg", "", " gif", "audio"})
        EXPECT_FALSE(fileTypeRawValues.parse(QString::fromLatin1(text)).has_value()) << text;
}
