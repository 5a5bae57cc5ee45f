#pragma once

#include <QImage>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tesseract {
class TessBaseAPI;
}

namespace tarvel {

// Recognises the text in an image with Tesseract and its English data, line by line, in reading order.
// An image taller than 4,096 rows (a full-page capture) is read in overlapping bands about as tall as it is
// wide, top to bottom, each line once; only one band's copies are held at a time. Tesseract is loaded with
// the first recognizer made.
// Not thread-safe: one recognizer serves one thread at a time.
class TextRecognizer final {
public:
    // Lines whose box is lower than this fraction of the image height (of a band's, for a tall image) are
    // noise (speckles, rules).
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
    // Rows of the image read at once, and the rows whose lines it reports: a line whose middle lies in
    // another band's share of the overlap is that band's.
    struct Band {
        int top = 0;
        int height = 0;
        int ownedTop = 0;
        int ownedBottom = 0;
    };
    // How an image of `size` is read: its bands, top to bottom, and the lowest line kept.
    struct Reading {
        QList<Band> bands;
        int minimumLineHeight = 0;
    };
    static Reading readingOf(QSize size);
    // Appends the band's lines to `lines`; false when the engine failed or the check said stop.
    bool readBand(const QImage &image, const Band &band, int minimumLineHeight,
                  const CancellationCheck &isCancelled, QStringList &lines);

    tesseract::TessBaseAPI *m_engine = nullptr; // none when Tesseract could not be loaded
    bool m_ready = false;
};

} // namespace tarvel
