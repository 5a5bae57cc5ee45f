#include "media/imagedecoder.h"

#include "media/cancellablefile.h"
#include "media/heifptr.h"
#include "media/imagerowreducer.h"
#include "media/pngrowreader.h"
#include "media/pdffirstpage.h"
#include "media/svgdrawing.h"

#include <QColorSpace>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QTextStream>
#include <QTransform>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <optional>

namespace tarvel {

namespace {

// The library's allocation limit for Qt's image readers, which its own PNG reader follows too. Set before
// anything can read an image, whatever reads first: as the application object is made, and on every way
// into this decoder for a process that makes none (the limit is global, and a first decode that ran under
// Qt's default once met another limit than every decode after it).
void applyAllocationLimit() {
    static const bool applied = [] {
        QImageReader::setAllocationLimit(ImageDecoder::allocationLimitMiB);
        return true;
    }();
    Q_UNUSED(applied);
}

using Decoding = ImageDecoder::Decoding;

ReadFailure ofTheFile(const QString &reason) {
    return {reason, ReadFailure::Cause::theFile};
}

ReadFailure ofTheReader(const QString &reason) {
    return {reason, ReadFailure::Cause::theReader};
}

// A read that was cancelled says so, whatever the reader made of the reads refused to it.
ReadFailure unlessCancelled(ReadFailure failure, const CancellationToken &cancellation) {
    return cancellation.isCancelled() ? ofTheReader(QStringLiteral("cancelled")) : std::move(failure);
}

// An opened HEIF file and its primary image; the handle needs its context alive.
struct HeifFile {
    HeifPtr<heif_context> context;
    HeifPtr<heif_image_handle> primary;
};

// Without libheif no file is taken for HEIF; Qt's reader then reports the file unreadable.
bool isHeifFile(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(64);
    // Every HEIF file opens with its "ftyp" box. Anything else is answered without loading libheif, which
    // pulls in its codecs: tens of milliseconds a process's first PNG or JPEG decode would wait for.
    if (head.size() < 12 || head.mid(4, 4) != QByteArrayLiteral("ftyp"))
        return false;
    const HeifFunctions *library = HeifFunctions::loaded();
    if (!library)
        return false;
    const HeifFunctions &heif = *library;
    return heif.heif_check_filetype(reinterpret_cast<const uint8_t *>(head.constData()), int(head.size())) ==
           heif_filetype_yes_supported;
}

// libheif's reason; memory it could not have and the limits it keeps against hostile files are its own.
ReadFailure heifReadFailure(const heif_error &error) {
    const bool reader = error.code == heif_error_Memory_allocation_error ||
                        error.subcode == heif_suberror_Security_limit_exceeded;
    return {QString::fromUtf8(error.message), reader ? ReadFailure::Cause::theReader : ReadFailure::Cause::theFile};
}

std::variant<HeifFile, ReadFailure> openHeif(const QString &path) {
    const HeifFunctions &heif = *HeifFunctions::loaded(); // loaded: isHeifFile recognised the file
    HeifFile file{HeifPtr<heif_context>(heif.heif_context_alloc()), nullptr};
    heif_error error =
        heif.heif_context_read_from_file(file.context.get(), QFile::encodeName(path).constData(), nullptr);
    if (error.code != heif_error_Ok)
        return heifReadFailure(error);
    heif_image_handle *primary = nullptr;
    error = heif.heif_context_get_primary_image_handle(file.context.get(), &primary);
    if (error.code != heif_error_Ok)
        return heifReadFailure(error);
    file.primary.reset(primary);
    return file;
}

// The colour space a HEIF image declares: an embedded ICC profile, else the colour description
// (nclx) of Display P3, which Android and some cameras write instead of a profile. Anything else is
// read as sRGB, as viewers do.
QColorSpace heifColorSpace(const heif_image_handle *handle) {
    const HeifFunctions &heif = *HeifFunctions::loaded(); // loaded: isHeifFile recognised the file
    const size_t iccSize = heif.heif_image_handle_get_raw_color_profile_size(handle);
    if (iccSize > 0) {
        QByteArray icc(qsizetype(iccSize), Qt::Uninitialized);
        if (heif.heif_image_handle_get_raw_color_profile(handle, icc.data()).code == heif_error_Ok)
            return QColorSpace::fromIccProfile(icc);
    }
    heif_color_profile_nclx *nclx = nullptr;
    if (heif.heif_image_handle_get_nclx_color_profile(handle, &nclx).code != heif_error_Ok)
        return {};
    const bool displayP3 = nclx->color_primaries == heif_color_primaries_SMPTE_EG_432_1 &&
                           nclx->transfer_characteristics == heif_transfer_characteristic_IEC_61966_2_1;
    heif.heif_nclx_color_profile_free(nclx);
    return displayP3 ? QColorSpace(QColorSpace::DisplayP3) : QColorSpace();
}

Decoding decodeHeif(const QString &path, int maxPixelSize) {
    const HeifFunctions &heif = *HeifFunctions::loaded(); // loaded: isHeifFile recognised the file
    std::variant<HeifFile, ReadFailure> opened = openHeif(path);
    if (const ReadFailure *failure = std::get_if<ReadFailure>(&opened))
        return *failure;
    const HeifFile &file = std::get<HeifFile>(opened);
    const heif_image_handle *primary = file.primary.get();
    const bool hasAlpha = heif.heif_image_handle_has_alpha_channel(primary);

    // Decoding applies the file's rotation and mirroring, as the format asks readers to; an EXIF
    // orientation inside a HEIF file is informative only.
    HeifPtr<heif_decoding_options> options(heif.heif_decoding_options_alloc());
    options->convert_hdr_to_8bit = 1;
    heif_image *decoded = nullptr;
    const heif_error error = heif.heif_decode_image(
        primary, &decoded, heif_colorspace_RGB,
        hasAlpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, options.get());
    HeifPtr<heif_image> image(decoded);
    if (error.code != heif_error_Ok)
        return heifReadFailure(error);

    int stride = 0;
    const uint8_t *pixels = heif.heif_image_get_plane_readonly(decoded, heif_channel_interleaved, &stride);
    const int width = heif.heif_image_get_width(decoded, heif_channel_interleaved);
    const int height = heif.heif_image_get_height(decoded, heif_channel_interleaved);
    if (!pixels || width < 1 || height < 1)
        return ofTheFile(QStringLiteral("no pixels"));

    QImage::Format format = QImage::Format_RGB888;
    if (hasAlpha)
        format = heif.heif_image_handle_is_premultiplied_alpha(primary) ? QImage::Format_RGBA8888_Premultiplied
                                                                   : QImage::Format_RGBA8888;
    // The plane belongs to libheif's image; converting makes our own copy in the native layout.
    QImage result = QImage(pixels, width, height, stride, format)
                        .convertToFormat(hasAlpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (result.isNull())
        return ofTheReader(QStringLiteral("out of memory"));
    result.setColorSpace(heifColorSpace(primary));

    const QSize fitted = ImageDecoder::fittedSize(result.size(), maxPixelSize);
    if (fitted != result.size())
        result = result.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return result;
}

// Turns the image as its file says. Done here rather than by the reader because Qt's quarter turn
// drops the colour profile.
QImage oriented(QImage image, QImageIOHandler::Transformations transformation) {
    const QColorSpace colorSpace = image.colorSpace();
    if (transformation == QImageIOHandler::TransformationRotate270) {
        image = image.transformed(QTransform().rotate(270));
    } else {
        image = std::move(image).mirrored(transformation.testFlag(QImageIOHandler::TransformationMirror),
                                          transformation.testFlag(QImageIOHandler::TransformationFlip));
        if (transformation.testFlag(QImageIOHandler::TransformationRotate90))
            image = image.transformed(QTransform().rotate(90));
    }
    image.setColorSpace(colorSpace);
    return image;
}

// Whether `start`, the start of a file, begins as a drawing. Decoded as Qt's SVG reader decodes it (UTF-8,
// or UTF-16 or UTF-32 by a byte-order mark, the mark dropped), but looked at past all its white space: that
// reader looks at the first 16 characters only, and took a drawing after 16 blank bytes for no drawing. Every
// start it takes is taken here, a compressed file whatever it holds, since that reader trusts its drawing: it
// loads whatever file a drawing names while it reads it.
bool beginsAsDrawing(const QByteArray &start) {
    if (start.startsWith("\x1f\x8b"))
        return true;
    QTextStream stream(start);
    const QString text = stream.readAll();
    const auto content = std::find_if_not(text.cbegin(), text.cend(), [](QChar c) { return c.isSpace(); });
    const QStringView opening(content, text.cend());
    return opening.startsWith(u"<?xml") || opening.startsWith(u"<svg") || opening.startsWith(u"<!--") ||
           opening.startsWith(u"<!DOCTYPE svg");
}

Decoding decodeWithQt(const QString &path, int maxPixelSize, const CancellationToken &cancellation) {
    CancellableFile file(path, cancellation);
    QImageReader reader(&file);
    // At this quality the JPEG reader uses the accurate DCT and finishes a reduction with smooth
    // scaling; below it, it drops pixels, which shows as jagged thumbnails.
    reader.setQuality(100);
    // The scaled size applies to the image as stored; fitting within a square needs no swap.
    const QSize stored = reader.size();
    if (stored.isValid()) {
        const QSize fitted = ImageDecoder::fittedSize(stored, maxPixelSize);
        if (fitted != stored)
            reader.setScaledSize(fitted);
    }
    QImage image = reader.read();
    if (image.isNull()) {
        // Qt's readers refuse a picture beyond their allocation limit with the words of any damage.
        if (stored.isValid() && PngRowReader::exceedsAllocationLimit(stored))
            return unlessCancelled(ofTheReader(QStringLiteral("larger than the image reader's allocation limit")),
                                   cancellation);
        return unlessCancelled(ofTheFile(reader.errorString()), cancellation);
    }
    image = oriented(std::move(image), reader.transformation());
    // A format that cannot tell its size beforehand was decoded whole.
    const QSize fitted = ImageDecoder::fittedSize(image.size(), maxPixelSize);
    if (fitted != image.size())
        image = image.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
}

bool isPngFile(QIODevice &file) {
    return file.peek(8) == QByteArray("\x89PNG\r\n\x1a\n", 8);
}

// A row of 8-bit R, G and B samples as 32-bit opaque pixels.
void spreadColourRow(const unsigned char *row, QRgb *pixels, int width) {
    for (int x = 0; x < width; ++x, row += 3)
        pixels[x] = qRgb(row[0], row[1], row[2]);
}

// The whole picture from its rows, in the format Qt's reader gives a PNG of its kind (8-bit colour, with
// or without alpha, or 16-bit); false when its rows fail. Opaque 8-bit colour goes straight into its 32-bit
// format: read into a 24-bit picture and converted after, a page 65,536 rows tall held both at once, 1.75
// times the picture.
bool readWhole(PngRowReader &reader, QImage &image, const CancellationToken &cancellation) {
    const bool wide = reader.sampleBytes() == 2;
    const bool opaqueColour = !wide && reader.channels() == 3;
    QImage::Format rowFormat = opaqueColour ? QImage::Format_RGB32 : QImage::Format_RGBA8888;
    if (wide)
        rowFormat = reader.hasAlpha() ? QImage::Format_RGBA64 : QImage::Format_RGBX64;
    image = QImage(reader.size(), rowFormat);
    if (image.isNull())
        throw std::bad_alloc();
    const int width = reader.size().width();
    const size_t rowBytes = size_t(width) * size_t(reader.channels() * reader.sampleBytes());
    for (int y = 0; y < reader.size().height() && !cancellation.isCancelled(); ++y) {
        const unsigned char *row = reader.nextRow();
        if (!row)
            return false;
        if (opaqueColour)
            spreadColourRow(row, reinterpret_cast<QRgb *>(image.scanLine(y)), width);
        else
            std::memcpy(image.scanLine(y), row, rowBytes);
    }
    // Past the last row: the chunks after the image data, whose damage fails the read as it fails Qt's.
    if (cancellation.isCancelled() || reader.nextRow() || reader.failed())
        return false;
    if (!wide && !opaqueColour)
        image.convertTo(QImage::Format_ARGB32);
    image.setColorSpace(reader.colorSpace());
    return true;
}

// A PNG read by libpng through the cancellable file, never by Qt's reader (which inflates and keeps every
// text chunk a file holds); none when the file is no PNG. A picture larger than `maxPixelSize` is reduced row
// by row as it is read, the top of a tall page handed over first when it is wanted: Qt's reader reduces a
// PNG as it reads it too, but it divides every sample of every row, and a PNG it cannot reduce so (a
// palette, grey, 16 bits, interlacing) it decodes whole before scaling it. A whole picture keeps 16-bit
// samples.
std::optional<Decoding> decodePng(const QString &path, int maxPixelSize, const TopRows &top,
                                  const CancellationToken &cancellation) {
    CancellableFile file(path, cancellation);
    if (!file.open(QIODevice::ReadOnly) || !isPngFile(file))
        return std::nullopt;
    ReadFailure refused;
    const std::unique_ptr<PngRowReader> reader = PngRowReader::open(
        file, &refused,
        maxPixelSize > 0 ? PngRowReader::Samples::eightBits : PngRowReader::Samples::sixteenBits);
    if (!reader)
        return unlessCancelled(refused, cancellation);
    const QSize fitted = ImageDecoder::fittedSize(reader->size(), maxPixelSize);
    if (fitted == reader->size()) {
        QImage whole;
        if (!readWhole(*reader, whole, cancellation))
            return unlessCancelled(reader->failure(), cancellation);
        return whole;
    }
    // A top of more than half the result comes too little before the rest to be worth showing apart.
    const bool handsOverTop = top.ready && top.rows >= 1 && 2 * qint64(top.rows) <= fitted.height();
    // All on this thread: libpng's rows read a few batches ahead on a second thread brought a tall page's top
    // no sooner (it inflates and unfilters, the larger part of the work, and the reduction had little left
    // to overlap), for more CPU time and memory (measured on two and on four cores).
    ImageRowReducer reducer(reader->size(), reader->channels(), fitted);
    if (reducer.image().isNull())
        return ofTheReader(QStringLiteral("out of memory"));
    bool topHandedOver = !handsOverTop;
    while (!cancellation.isCancelled()) {
        const unsigned char *row = reader->nextRow();
        if (!row)
            break;
        reducer.addRow(row);
        if (!topHandedOver && reducer.completedRows() >= top.rows) {
            QImage upper = reducer.completedPart();
            upper.setColorSpace(reader->colorSpace());
            top.ready(upper);
            topHandedOver = true;
        }
    }
    if (cancellation.isCancelled() || reader->failed())
        return unlessCancelled(reader->failure(), cancellation);
    // Taken, not shared: a colour space set on a shared image would copy it (83 MB for a page's preview).
    QImage image = reducer.takeImage();
    image.setColorSpace(reader->colorSpace());
    return image;
}

std::optional<ImageProbe> probeHeif(const QString &path) {
    const HeifFunctions &heif = *HeifFunctions::loaded(); // loaded: isHeifFile recognised the file
    const std::variant<HeifFile, ReadFailure> opened = openHeif(path);
    const HeifFile *file = std::get_if<HeifFile>(&opened);
    if (!file)
        return std::nullopt;
    const heif_image_handle *primary = file->primary.get();
    return ImageProbe{
        QSize(heif.heif_image_handle_get_ispe_width(primary), heif.heif_image_handle_get_ispe_height(primary)),
        std::max(1, heif.heif_context_get_number_of_top_level_images(file->context.get())), std::nullopt};
}

// A PNG's size and frames, read by libpng as the decode reads it (Qt's reader inflates every text chunk
// before it tells the size); none when the file is no PNG.
std::optional<ImageProbe> probePng(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !isPngFile(file))
        return std::nullopt;
    // A header that libpng refuses leaves the size unknown, as Qt's reader leaves it.
    const std::optional<PngRowReader::Header> header = PngRowReader::readHeader(file);
    return ImageProbe{header ? header->size : QSize(0, 0), header ? std::max(1, header->frames) : 1,
                      std::nullopt};
}

std::optional<ImageProbe> probeFile(const QString &path) {
    if (ImageDecoder::isDrawing(path)) {
        const std::optional<QSize> drawing = SvgDrawing::size(path);
        return drawing ? std::optional(ImageProbe{*drawing, 1, std::nullopt}) : std::nullopt;
    }
    if (isHeifFile(path))
        return probeHeif(path);
    if (PdfFirstPage::isPdf(path)) {
        const std::optional<QSize> page = PdfFirstPage::pageSize(path);
        return page ? std::optional(ImageProbe{*page, 1, std::nullopt}) : std::nullopt;
    }

    if (std::optional<ImageProbe> png = probePng(path))
        return png;
    QImageReader reader(path);
    if (!reader.canRead())
        return std::nullopt;
    ImageProbe probe;
    probe.size = reader.size().isValid() ? reader.size() : QSize(0, 0);
    probe.imageCount = std::max(1, reader.imageCount());
    if (reader.supportsAnimation()) {
        // Readers learn a frame's delay while they decode it.
        if (!reader.read().isNull())
            probe.firstFrameDelay = std::max(0, reader.nextImageDelay()) / 1000.0;
    }
    return probe;
}

// A picture that a picture decoder reads: libheif, libpng or Qt's readers. Throws what they throw.
Decoding decodeRaster(const QString &path, int maxPixelSize, const TopRows &top,
                      const CancellationToken &cancellation) {
    if (isHeifFile(path))
        return decodeHeif(path, maxPixelSize);
    if (std::optional<Decoding> png = decodePng(path, maxPixelSize, top, cancellation))
        return *std::move(png);
    return decodeWithQt(path, maxPixelSize, cancellation);
}

// What an exception out of a reader says: memory it could not have is no fault of the file.
ReadFailure failureOf(const std::exception &thrown) {
    if (dynamic_cast<const std::bad_alloc *>(&thrown))
        return ofTheReader(QStringLiteral("out of memory"));
    return ofTheFile(QString::fromLocal8Bit(thrown.what()));
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(applyAllocationLimit)

std::optional<ImageProbe> ImageDecoder::probe(const QString &path) {
    applyAllocationLimit();
    // Memory a probe cannot have fails that probe, as it fails a decode.
    try {
        return probeFile(path);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

Result<QImage> ImageDecoder::decode(const QString &path, int maxPixelSize, const TopRows &top,
                                    const CancellationToken &cancellation) {
    applyAllocationLimit();
    const auto failure = [&path](const ReadFailure &why) {
        return Result<QImage>::failure(QStringLiteral("Cannot read image \"%1\": %2").arg(path, why.reason));
    };
    // Memory a decode cannot have fails that decode, not the process (and no exception leaves the thread
    // of a caller that decodes off the main thread).
    try {
        // A drawing's and a PDF's readers word their failures themselves.
        if (isDrawing(path))
            return SvgDrawing::render(path, maxPixelSize, cancellation);
        if (PdfFirstPage::isPdf(path))
            return PdfFirstPage::render(path, maxPixelSize);
        Decoding decoded = decodeRaster(path, maxPixelSize, top, cancellation);
        if (const ReadFailure *why = std::get_if<ReadFailure>(&decoded))
            return failure(*why);
        return std::get<QImage>(std::move(decoded));
    } catch (const std::exception &thrown) {
        return failure(failureOf(thrown));
    }
}

ImageDecoder::Decoding ImageDecoder::decodePicture(const QString &path, int maxPixelSize, const TopRows &top,
                                                   const CancellationToken &cancellation) {
    applyAllocationLimit();
    try {
        // A drawing's and a PDF's readers word their failures themselves, path included. A drawing that
        // is read but not drawn within the limits is the limits' failure.
        if (isDrawing(path)) {
            Result<SvgDrawing::Drawn> drawn = SvgDrawing::draw(
                path, [maxPixelSize](QSize natural) { return fittedSize(natural, maxPixelSize); }, cancellation);
            if (!drawn)
                return unlessCancelled(ofTheFile(drawn.error()), cancellation);
            if (!drawn->image)
                return ofTheReader(drawn->image.error());
            return std::move(drawn->image).value();
        }
        if (PdfFirstPage::isPdf(path)) {
            Result<QImage> page = PdfFirstPage::render(path, maxPixelSize);
            if (!page)
                return ofTheFile(page.error());
            return std::move(page).value();
        }
        return decodeRaster(path, maxPixelSize, top, cancellation);
    } catch (const std::exception &thrown) {
        return failureOf(thrown);
    }
}

bool ImageDecoder::isDrawing(const QString &path) {
    const QString suffix = QFileInfo(path).suffix();
    if (suffix.compare(u"svg", Qt::CaseInsensitive) == 0 || suffix.compare(u"svgz", Qt::CaseInsensitive) == 0)
        return true;
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && beginsAsDrawing(file.read(drawingStartBytes));
}

QSize ImageDecoder::fittedSize(QSize size, int maxPixelSize) {
    const int longest = std::max(size.width(), size.height());
    if (maxPixelSize < 1 || longest <= maxPixelSize)
        return size;
    const double scale = double(maxPixelSize) / longest;
    return QSize(std::max(1, qRound(size.width() * scale)), std::max(1, qRound(size.height() * scale)));
}

QByteArray ImageDecoder::heifExif(const QString &path) {
    if (!isHeifFile(path))
        return {};
    const std::variant<HeifFile, ReadFailure> opened = openHeif(path);
    const HeifFile *file = std::get_if<HeifFile>(&opened);
    if (!file)
        return {};
    const HeifFunctions &heif = *HeifFunctions::loaded(); // loaded: isHeifFile recognised the file
    const heif_image_handle *primary = file->primary.get();
    heif_item_id exifId = 0;
    if (heif.heif_image_handle_get_list_of_metadata_block_IDs(primary, "Exif", &exifId, 1) < 1)
        return {};
    QByteArray block(qsizetype(heif.heif_image_handle_get_metadata_size(primary, exifId)), Qt::Uninitialized);
    if (block.size() < 4 ||
        heif.heif_image_handle_get_metadata(primary, exifId, block.data()).code != heif_error_Ok)
        return {};
    // The item begins with the distance from its fifth byte to the TIFF header.
    const quint32 headerOffset = qFromBigEndian<quint32>(block.constData());
    if (headerOffset >= quint32(block.size() - 4))
        return {};
    return block.mid(4 + qsizetype(headerOffset));
}

} // namespace tarvel
