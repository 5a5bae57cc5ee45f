#pragma once

#include <QImage>
#include <QString>

#include <memory>
#include <optional>

namespace tesseract {
class TessBaseAPI;
}

namespace tarvel {

// Recognises the text in an image with Tesseract and its English data, line by line, in reading order.
// Not thread-safe: one recognizer serves one thread at a time.
class TextRecognizer final {
public:
    // Lines whose box is lower than this fraction of the image height are noise (speckles, rules).
    static constexpr double minimumTextHeight = 0.01;

    TextRecognizer();
    ~TextRecognizer();
    Q_DISABLE_COPY_MOVE(TextRecognizer)

    // The recognised lines joined with single spaces and trimmed; none when nothing was read. Prints
    // "⚠️ AI OCR error: " when the engine cannot run.
    std::optional<QString> recognizeText(const QImage &image);

private:
    std::unique_ptr<tesseract::TessBaseAPI> m_engine;
    bool m_ready = false;
};

} // namespace tarvel
