#include "services/textrecognizer.h"

#include "platform/console.h"
#include "services/tesseractfunctions.h"

#include <QRect>
#include <QStringList>

#include <algorithm>

namespace tarvel {

namespace {

// The engine refuses an image with a side longer than this ("Image too large").
constexpr int engineSideLimit = 32767;
// An image up to this many rows is read whole, as a screen is. A taller one (a full-page capture runs to
// 65,536 rows) is read in bands: whole, it would pass the engine's limit, the engine's copies of it would
// take gigabytes, and next to its height every line of text would count as noise.
constexpr int wholeImageHeightLimit = 4096;
// Bands are as tall as the image is wide, within these rows, so that each looks like a screen of the page
// and its text is judged as a screenshot's would be.
constexpr int shortestBand = 1024;
constexpr int tallestBand = 4096;
// Bands overlap by this share of their height, so that a line of text up to that tall lies whole in one of
// them.
constexpr int overlapDivisor = 8;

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

TextRecognizer::Reading TextRecognizer::readingOf(QSize size) {
    const int height = size.height();
    if (height <= wholeImageHeightLimit)
        return {{{0, height, 0, height}}, int(minimumTextHeight * height)};
    const int bandHeight = std::clamp(size.width(), shortestBand, tallestBand);
    const int overlap = bandHeight / overlapDivisor;
    const int step = bandHeight - overlap;
    Reading reading{{}, int(minimumTextHeight * bandHeight)};
    for (int top = 0;; top += step) {
        const bool last = top + bandHeight >= height;
        // Each band owns the rows from the middle of the overlap above it to the middle of the one below.
        reading.bands.append({top, last ? height - top : bandHeight, top == 0 ? 0 : top + overlap / 2,
                              last ? height : top + step + overlap / 2});
        if (last)
            return reading;
    }
}

std::optional<QString> TextRecognizer::recognizeText(const QImage &image,
                                                     const CancellationCheck &isCancelled) {
    if (!m_engine) {
        Console::print(QStringLiteral("⚠️ AI OCR error: Tesseract is not available (") +
                       TesseractFunctions::loadError() + QLatin1Char(')'));
        return std::nullopt;
    }
    if (!m_ready) {
        Console::print(QStringLiteral("⚠️ AI OCR error: Tesseract could not load its English data"));
        return std::nullopt;
    }
    if (image.isNull())
        return std::nullopt;

    const Reading reading = readingOf(image.size());
    QStringList lines;
    for (const Band &band : reading.bands) {
        if (isCancelled && isCancelled())
            return std::nullopt;
        if (!readBand(image, band, reading.minimumLineHeight, isCancelled, lines))
            return std::nullopt;
    }
    const QString joined = lines.join(u' ').trimmed();
    if (joined.isEmpty())
        return std::nullopt;
    return joined;
}

bool TextRecognizer::readBand(const QImage &image, const Band &band, int minimumLineHeight,
                              const CancellationCheck &isCancelled, QStringList &lines) {
    const TesseractFunctions &api = *TesseractFunctions::loaded();
    // Only the band is copied: the engine makes copies of its own of what it is given.
    const bool whole = band.height == image.height();
    QImage pixels = (whole ? image : image.copy(0, band.top, image.width(), band.height))
                        .convertToFormat(QImage::Format_RGB888);
    double scale = 1;
    if (pixels.width() > engineSideLimit) {
        scale = double(engineSideLimit) / pixels.width();
        pixels = pixels.scaledToWidth(engineSideLimit, Qt::SmoothTransformation);
    }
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
        return false;
    }
    if (!recognized) {
        Console::print(QStringLiteral("⚠️ AI OCR error: recognition failed"));
        api.TessBaseAPIClear(m_engine);
        return false;
    }

    const auto deleteIterator = [&api](TessResultIterator *iterator) {
        api.TessResultIteratorDelete(iterator);
    };
    const std::unique_ptr<TessResultIterator, decltype(deleteIterator)> line(
        api.TessBaseAPIGetIterator(m_engine), deleteIterator);
    if (line) {
        do {
            int left = 0, top = 0, right = 0, bottom = 0;
            if (!api.TessPageIteratorBoundingBox(api.TessResultIteratorGetPageIteratorConst(line.get()),
                                                 tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom))
                continue;
            // In the image's own rows: lines that are noise, or the overlap's that another band reads whole,
            // are left out.
            const double middle = band.top + (top + bottom) / 2.0 / scale;
            if ((bottom - top) / scale < minimumLineHeight || middle < band.ownedTop ||
                middle >= band.ownedBottom)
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
    return true;
}

} // namespace tarvel
