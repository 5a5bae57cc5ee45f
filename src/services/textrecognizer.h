#pragma once

#include <QImage>
#include <QString>

#include <functional>
#include <optional>

namespace tesseract {
class TessBaseAPI;
}

namespace tarvel {

// Recognises the text in an image with Tesseract and its English data, line by line, in reading order.
// Tesseract is loaded with the first recognizer made.
// Not thread-safe: one recognizer serves one thread at a time.
class TextRecognizer final {
public:
    // Lines whose box is lower than this fraction of the image height are noise (speckles, rules).
    static constexpr double minimumTextHeight = 0.01;

    TextRecognizer();
    ~TextRecognizer();
    Q_DISABLE_COPY_MOVE(TextRecognizer)

    // Asked between the engine's steps (before it starts and after each word it reads); true stops the
    // recognition. Called on the recognizing thread.
    using CancellationCheck = std::function<bool()>;

    // The recognised lines joined with single spaces and trimmed; none when nothing was read or the
    // recognition was stopped. Prints "⚠️ AI OCR error: " when the engine cannot run.
    std::optional<QString> recognizeText(const QImage &image, const CancellationCheck &isCancelled = {});

private:
    tesseract::TessBaseAPI *m_engine = nullptr; // none when Tesseract could not be loaded
    bool m_ready = false;
};

} // namespace tarvel
