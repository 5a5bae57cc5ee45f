#include "services/textrecognizer.h"

#include "platform/console.h"

#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include <QStringList>

#include <omp.h>

namespace tarvel {

namespace {

// The engine's cancel hook: a plain function handed the check it was given.
bool engineShouldStop(void *check, int /*wordsRead*/) {
    return (*static_cast<const TextRecognizer::CancellationCheck *>(check))();
}

} // namespace

TextRecognizer::TextRecognizer()
    : m_engine(std::make_unique<tesseract::TessBaseAPI>()) {
    // The LSTM engine with Debian's English data, found in Tesseract's own data folder.
    m_ready = m_engine->Init(nullptr, "eng", tesseract::OEM_LSTM_ONLY) == 0;
    if (m_ready)
        m_engine->SetPageSegMode(tesseract::PSM_AUTO);
}

TextRecognizer::~TextRecognizer() {
    if (m_ready)
        m_engine->End();
}

std::optional<QString> TextRecognizer::recognizeText(const QImage &image, const CancellationCheck &isCancelled) {
    if (!m_ready) {
        Console::print(QStringLiteral("⚠️ AI OCR error: Tesseract could not load its English data"));
        return std::nullopt;
    }
    if (image.isNull() || (isCancelled && isCancelled()))
        return std::nullopt;
    const QImage pixels = image.convertToFormat(QImage::Format_RGB888);
    m_engine->SetImage(pixels.constBits(), pixels.width(), pixels.height(), 3, int(pixels.bytesPerLine()));
    // The engine reads each line with a team of OpenMP threads that meet thousands of times a line; on a
    // busy machine every meeting waits for a core and a three-second page takes a minute. Left dynamic,
    // the runtime sizes the team to the cores that are idle, down to this thread alone. Set per thread,
    // and the recognizer may be called on any pool thread.
    omp_set_dynamic(1);
    // A large page takes the engine many seconds; the check lets a quitting application stop it early.
    tesseract::ETEXT_DESC monitor;
    if (isCancelled) {
        monitor.cancel = &engineShouldStop;
        monitor.cancel_this = const_cast<CancellationCheck *>(&isCancelled);
    }
    const bool recognized = m_engine->Recognize(&monitor) == 0;
    if (isCancelled && isCancelled()) {
        m_engine->Clear();
        return std::nullopt;
    }
    if (!recognized) {
        Console::print(QStringLiteral("⚠️ AI OCR error: recognition failed"));
        m_engine->Clear();
        return std::nullopt;
    }

    QStringList lines;
    const int minimumHeight = int(minimumTextHeight * pixels.height());
    std::unique_ptr<tesseract::ResultIterator> line(m_engine->GetIterator());
    if (line) {
        do {
            int left = 0, top = 0, right = 0, bottom = 0;
            if (!line->BoundingBox(tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom) ||
                bottom - top < minimumHeight)
                continue;
            // The engine's best reading of the line: the candidate of highest confidence.
            const std::unique_ptr<char[]> text(line->GetUTF8Text(tesseract::RIL_TEXTLINE));
            const QString reading = text ? QString::fromUtf8(text.get()).simplified() : QString();
            if (!reading.isEmpty())
                lines.append(reading);
        } while (line->Next(tesseract::RIL_TEXTLINE));
    }
    m_engine->Clear();
    const QString joined = lines.join(u' ').trimmed();
    if (joined.isEmpty())
        return std::nullopt;
    return joined;
}

} // namespace tarvel
