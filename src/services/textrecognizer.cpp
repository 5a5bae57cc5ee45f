#include "services/textrecognizer.h"

#include "platform/console.h"
#include "services/tesseractfunctions.h"

#include <QStringList>

namespace tarvel {

namespace {

// The engine's cancel hook: a plain function handed the check it was given.
bool engineShouldStop(void *check, int /*wordsRead*/) {
    return (*static_cast<const TextRecognizer::CancellationCheck *>(check))();
}

} // namespace

TextRecognizer::TextRecognizer() {
    const TesseractFunctions *api = TesseractFunctions::loaded();
    if (!api)
        return;
    m_engine = api->TessBaseAPICreate();
    // The LSTM engine with Debian's English data, found in Tesseract's own data folder.
    m_ready = api->TessBaseAPIInit2(m_engine, nullptr, "eng", tesseract::OEM_LSTM_ONLY) == 0;
    if (m_ready)
        api->TessBaseAPISetPageSegMode(m_engine, tesseract::PSM_AUTO);
}

TextRecognizer::~TextRecognizer() {
    if (!m_engine)
        return;
    const TesseractFunctions &api = *TesseractFunctions::loaded();
    if (m_ready)
        api.TessBaseAPIEnd(m_engine);
    api.TessBaseAPIDelete(m_engine);
}

std::optional<QString> TextRecognizer::recognizeText(const QImage &image, const CancellationCheck &isCancelled) {
    if (!m_engine) {
        Console::print(QStringLiteral("⚠️ AI OCR error: Tesseract is not available (") + TesseractFunctions::loadError() +
                       QLatin1Char(')'));
        return std::nullopt;
    }
    if (!m_ready) {
        Console::print(QStringLiteral("⚠️ AI OCR error: Tesseract could not load its English data"));
        return std::nullopt;
    }
    const TesseractFunctions &api = *TesseractFunctions::loaded();
    if (image.isNull() || (isCancelled && isCancelled()))
        return std::nullopt;
    const QImage pixels = image.convertToFormat(QImage::Format_RGB888);
    api.TessBaseAPISetImage(m_engine, pixels.constBits(), pixels.width(), pixels.height(), 3,
                                  int(pixels.bytesPerLine()));
    // The engine reads each line with a team of OpenMP threads that meet thousands of times a line; on a
    // busy machine every meeting waits for a core and a three-second page takes a minute. Left dynamic,
    // the runtime sizes the team to the cores that are idle, down to this thread alone. Set per thread,
    // and the recognizer may be called on any pool thread.
    api.omp_set_dynamic(1);
    // A large page takes the engine many seconds; the check lets a quitting application stop it early.
    tesseract::ETEXT_DESC monitor;
    if (isCancelled) {
        monitor.cancel = &engineShouldStop;
        monitor.cancel_this = const_cast<CancellationCheck *>(&isCancelled);
    }
    const bool recognized = api.TessBaseAPIRecognize(m_engine, &monitor) == 0;
    if (isCancelled && isCancelled()) {
        api.TessBaseAPIClear(m_engine);
        return std::nullopt;
    }
    if (!recognized) {
        Console::print(QStringLiteral("⚠️ AI OCR error: recognition failed"));
        api.TessBaseAPIClear(m_engine);
        return std::nullopt;
    }

    QStringList lines;
    const int minimumHeight = int(minimumTextHeight * pixels.height());
    const auto deleteIterator = [&api](TessResultIterator *iterator) {
        api.TessResultIteratorDelete(iterator);
    };
    const std::unique_ptr<TessResultIterator, decltype(deleteIterator)> line(
        api.TessBaseAPIGetIterator(m_engine), deleteIterator);
    if (line) {
        do {
            int left = 0, top = 0, right = 0, bottom = 0;
            if (!api.TessPageIteratorBoundingBox(api.TessResultIteratorGetPageIteratorConst(line.get()),
                                                       tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom) ||
                bottom - top < minimumHeight)
                continue;
            // The engine's best reading of the line: the candidate of highest confidence.
            char *text = api.TessResultIteratorGetUTF8Text(line.get(), tesseract::RIL_TEXTLINE);
            const QString reading = text ? QString::fromUtf8(text).simplified() : QString();
            api.TessDeleteText(text);
            if (!reading.isEmpty())
                lines.append(reading);
        } while (api.TessResultIteratorNext(line.get(), tesseract::RIL_TEXTLINE));
    }
    api.TessBaseAPIClear(m_engine);
    const QString joined = lines.join(u' ').trimmed();
    if (joined.isEmpty())
        return std::nullopt;
    return joined;
}

} // namespace tarvel
