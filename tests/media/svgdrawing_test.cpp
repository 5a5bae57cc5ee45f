// Drawings from outside as the app reads them: hostile ones end quickly and draw nothing of this machine,
// ordinary ones are drawn as a browser draws them.
#include "media/drawingprocess.h"
#include "media/imagedecoder.h"
#include "media/svgdrawing.h"
#include "media/thumbnailfiles.h"
#include "media/thumbnailgenerator.h"
#include "platform/descriptorlimit.h"
#include "platform/threadsanitizer.h"

#include "imagefiletest.h"
#include "support/childprocesses.h"
#include "support/drawingprocesstestseam.h"
#include "support/hostiledrawings.h"
#include "support/imagefixtures.h"
#include "support/peakmemory.h"
#include "support/qtprinters.h"
#include "support/waituntil.h"

#include <QDir>
#include <QElapsedTimer>
#include <QPainter>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <functional>
#include <future>

using namespace tarvel;
using namespace tarvel::test;

namespace {

class SvgDrawingTest : public ImageFileTest {};

class HostileDrawingTest : public ImageFileTest, public testing::WithParamInterface<int> {};

// Read as the app reads a new file: its size probed for the asset, its thumbnail made, then decoded whole
// as the preview and Copy decode it.
TEST_P(HostileDrawingTest, a_hostile_drawing_ends_quickly_and_shows_nothing_of_this_machine) {
    const HostileDrawings drawings(m_dir.path());
    const HostileDrawing hostile = drawings.at(GetParam());
    SCOPED_TRACE(hostile.what);
    const QString path = write(hostile.fileName, hostile.bytes);
    QElapsedTimer timer;
    timer.start();

    Asset asset;
    asset.id = Uuid::create();
    if (const std::optional<ImageProbe> probe = ImageDecoder::probe(path)) {
        asset.width = probe->size.width();
        asset.height = probe->size.height();
    }
    const QString thumbnails = m_dir.filePath(QStringLiteral("Thumbnails"));
    QDir().mkpath(thumbnails);
    ThumbnailGenerator::generateThumbnails(asset, path, thumbnails, ThumbnailQuality::high, false);
    const QImage thumbnail(ThumbnailFiles::smallFilePath(thumbnails, asset.id));
    EXPECT_FALSE(HostileDrawings::showsPlantedColor(thumbnail));

    const Result<QImage> whole = ImageDecoder::decode(path);
    if (whole) {
        EXPECT_FALSE(HostileDrawings::showsPlantedColor(*whole));
    }
    // A hostile drawing was once drawn for good: each of the three reads above must end, however busy the
    // machine. Under ThreadSanitizer beside a whole run's load the entity drawing's three reads took 61.8 s
    // (48.5 s alone), just above three limits, each read ended by its wall clock.
    EXPECT_LT(timer.elapsed(), 3 * slowestDrawingDecode.count());
}

INSTANTIATE_TEST_SUITE_P(Drawings, HostileDrawingTest, testing::Range(0, HostileDrawings::count));

// What the drawing process may take of the machine's memory for one drawing, whatever it is.
constexpr long residentLimitKiB = 512 * 1024;

class DrawingMemoryTest : public ImageFileTest, public testing::WithParamInterface<int> {};

// Read as the app reads a new file, and drawn as the vision model's picture; the peak is the largest of
// this suite's child processes, which are drawing processes only.
TEST_P(DrawingMemoryTest, a_drawing_made_to_take_memory_keeps_the_drawing_process_below_512_mb) {
#if defined(__SANITIZE_ADDRESS__) || TARVEL_THREAD_SANITIZER
    GTEST_SKIP() << "a sanitizer's shadow memory leaves the drawing process a looser bound";
#endif
    const HostileDrawings drawings(m_dir.path());
    const HostileDrawing hostile = drawings.at(GetParam());
    SCOPED_TRACE(hostile.what);
    const QString path = write(hostile.fileName, hostile.bytes);

    (void)ImageDecoder::probe(path);
    (void)ImageDecoder::decode(path, ThumbnailFiles::smallMaxPixelSize);
    (void)ImageDecoder::decode(path);
    (void)SvgDrawing::renderAtLongSide(path, 1600);

    rusage children{};
    ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &children), 0);
    EXPECT_LT(children.ru_maxrss, residentLimitKiB);
}

INSTANTIATE_TEST_SUITE_P(Drawings, DrawingMemoryTest, testing::Values(0, 12));

TEST_F(SvgDrawingTest, a_drawing_that_names_a_picture_is_still_drawn_without_it) {
    const HostileDrawings drawings(m_dir.path());
    const QString path = write(QStringLiteral("named.svg"), drawings.at(5).bytes);

    const Result<QImage> image = ImageDecoder::decode(path);

    ASSERT_TRUE(image) << image.error().toStdString();
    EXPECT_EQ(image->size(), QSize(200, 200));
    EXPECT_TRUE(closeTo(image->pixel(100, 100), QColor(0, 0xc0, 0), 2)); // the drawing's own green
}

// An ordinary drawing, and where it paints: rectangles in pixels of its natural size over its background.
struct OrdinaryDrawing {
    const char *what;
    QByteArray svg;
    QSize natural;
    QColor background; // over the whole natural size
    QRect painted;     // in pixels of the natural size
};

const QColor backgroundBlue(0x33, 0x66, 0xcc);
const QColor paintedRed(0xff, 0x00, 0x00);

// The reference, made from the drawing's own geometry: its background, the painted rectangle, reduced as
// the decode reduces it.
QImage reference(const OrdinaryDrawing &drawing, QSize size) {
    QImage image(drawing.natural, QImage::Format_ARGB32_Premultiplied);
    image.fill(drawing.background);
    QPainter(&image).fillRect(drawing.painted, paintedRed);
    return image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// Whether `actual` matches `expected` but on the edges of its shapes and of the picture, where smoothing
// may differ.
bool matchesAwayFromEdges(const QImage &actual, const QImage &expected) {
    const QImage a = actual.convertToFormat(QImage::Format_ARGB32);
    const QImage e = expected.convertToFormat(QImage::Format_ARGB32);
    const auto near = [](QRgb x, QRgb y) {
        return std::abs(qRed(x) - qRed(y)) <= 8 && std::abs(qGreen(x) - qGreen(y)) <= 8 &&
               std::abs(qBlue(x) - qBlue(y)) <= 8 && std::abs(qAlpha(x) - qAlpha(y)) <= 8;
    };
    for (int y = 0; y < e.height(); ++y) {
        for (int x = 0; x < e.width(); ++x) {
            if (near(a.pixel(x, y), e.pixel(x, y)))
                continue;
            bool onEdge = false;
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    const QPoint other(x + dx, y + dy);
                    onEdge = onEdge || !e.rect().contains(other) || e.pixel(other) != e.pixel(x, y);
                }
            }
            if (!onEdge) {
                ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << a.pixel(x, y) << ", not "
                              << e.pixel(x, y);
                return false;
            }
        }
    }
    return true;
}

class OrdinaryDrawingTest : public ImageFileTest, public testing::WithParamInterface<OrdinaryDrawing> {};

TEST_P(OrdinaryDrawingTest, an_ordinary_drawing_is_drawn_as_its_geometry_says_whole_and_reduced) {
    const OrdinaryDrawing &drawing = GetParam();
    SCOPED_TRACE(drawing.what);
    const QString path = write(QStringLiteral("drawing.svg"), drawing.svg);

    const std::optional<ImageProbe> probe = ImageDecoder::probe(path);
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->size, drawing.natural);
    for (const int maxPixelSize : {0, 1200, 100}) {
        SCOPED_TRACE(maxPixelSize);
        const Result<QImage> image = ImageDecoder::decode(path, maxPixelSize);
        ASSERT_TRUE(image) << image.error().toStdString();
        const QSize expected = ImageDecoder::fittedSize(drawing.natural, maxPixelSize);
        ASSERT_EQ(image->size(), expected);
        EXPECT_TRUE(matchesAwayFromEdges(*image, reference(drawing, expected)));
    }
}

#define SVG_OPEN "<svg xmlns='http://www.w3.org/2000/svg' "
#define BACKGROUND "<rect width='100%' height='100%' fill='#3366cc'/>"

INSTANTIATE_TEST_SUITE_P(
    Drawings, OrdinaryDrawingTest,
    testing::Values(
        OrdinaryDrawing{"a background of 100% with a size and a viewBox",
                        SVG_OPEN "width='200' height='100' viewBox='0 0 200 100'>" BACKGROUND
                                 "<rect x='100' y='50' width='100' height='50' fill='#ff0000'/></svg>",
                        {200, 100},
                        backgroundBlue,
                        QRect(100, 50, 100, 50)},
        OrdinaryDrawing{"a viewBox only",
                        SVG_OPEN "viewBox='0 0 400 200'>" BACKGROUND
                                 "<rect width='200' height='100' fill='#ff0000'/></svg>",
                        {400, 200},
                        backgroundBlue,
                        QRect(0, 0, 200, 100)},
        OrdinaryDrawing{"a viewBox in other units than its size",
                        SVG_OPEN "width='300' height='150' viewBox='0 0 30 15'>" BACKGROUND
                                 "<rect x='10' y='5' width='10' height='5' fill='#ff0000'/></svg>",
                        {300, 150},
                        backgroundBlue,
                        QRect(100, 50, 100, 50)},
        OrdinaryDrawing{"a width and a height only",
                        SVG_OPEN "width='120' height='80'>" BACKGROUND
                                 "<rect x='60' y='40' width='60' height='40' fill='#ff0000'/></svg>",
                        {120, 80},
                        backgroundBlue,
                        QRect(60, 40, 60, 40)},
        OrdinaryDrawing{"a size in inches",
                        SVG_OPEN "width='2in' height='1in' viewBox='0 0 2 1'>" BACKGROUND
                                 "<rect width='1' height='1' fill='#ff0000'/></svg>",
                        {192, 96},
                        backgroundBlue,
                        QRect(0, 0, 96, 96)},
        OrdinaryDrawing{"a size of 100% and a viewBox",
                        SVG_OPEN "width='100%' height='100%' viewBox='0 0 160 120'>" BACKGROUND
                                 "<rect x='80' width='80' height='60' fill='#ff0000'/></svg>",
                        {160, 120},
                        backgroundBlue,
                        QRect(80, 0, 80, 60)},
        OrdinaryDrawing{"no size at all",
                        SVG_OPEN ">" BACKGROUND "<rect width='150' height='75' fill='#ff0000'/></svg>",
                        {300, 150},
                        backgroundBlue,
                        QRect(0, 0, 150, 75)},
        OrdinaryDrawing{"a width only and a viewBox",
                        SVG_OPEN "width='300' viewBox='0 0 100 50'>" BACKGROUND
                                 "<rect x='50' width='50' height='25' fill='#ff0000'/></svg>",
                        {300, 150},
                        backgroundBlue,
                        QRect(150, 0, 150, 75)},
        OrdinaryDrawing{"a transparent background",
                        SVG_OPEN "width='100' height='100'>"
                                 "<rect x='50' width='50' height='50' fill='#ff0000'/></svg>",
                        {100, 100},
                        Qt::transparent,
                        QRect(50, 0, 50, 50)}));

// The size a drawing has of its own, as librsvg's own command (rsvg-convert) and browsers give it.
struct NaturalSize {
    const char *attributes; // of the <svg> element
    QSize size;
};

class NaturalSizeTest : public ImageFileTest, public testing::WithParamInterface<NaturalSize> {};

TEST_P(NaturalSizeTest, a_drawing_has_the_size_librsvg_gives_it) {
    const NaturalSize &natural = GetParam();
    SCOPED_TRACE(natural.attributes);
    const QString path = write(QStringLiteral("drawing.svg"),
                               SVG_OPEN + QByteArray(natural.attributes) + ">" BACKGROUND "</svg>");

    const std::optional<ImageProbe> probe = ImageDecoder::probe(path);

    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->size, natural.size);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, NaturalSizeTest,
    testing::Values(NaturalSize{"height='150pt' viewBox='0 0 371 442'", {168, 200}}, // as Graphviz writes
                    NaturalSize{"width='300' viewBox='0 0 100 50'", {300, 150}},
                    NaturalSize{"width='2in' viewBox='0 0 10 30'", {192, 576}},
                    NaturalSize{"width='50%' height='20' viewBox='0 0 100 50'", {40, 20}},
                    NaturalSize{"width='101.4' height='33.6'", {102, 34}}, // rounded up, as librsvg rounds
                    NaturalSize{"viewBox='0 0 100.2 50.2'", {101, 51}},
                    NaturalSize{"width='10em' height='10ex'", {120, 60}},
                    NaturalSize{"width='150pt' height='1.5in'", {200, 144}},
                    // No viewBox to take the other side from: a browser's default for it.
                    NaturalSize{"height='20'", {300, 20}}));

TEST_F(SvgDrawingTest, a_drawing_claiming_a_huge_size_is_drawn_within_the_pixel_limit) {
    const QString path = write(QStringLiteral("huge.svg"),
                               SVG_OPEN "width='200000' height='100000' viewBox='0 0 2 1'>" BACKGROUND "</svg>");

    const std::optional<ImageProbe> probe = ImageDecoder::probe(path);
    const Result<QImage> thumbnail = ImageDecoder::decode(path, 400);
    const Result<QImage> whole = ImageDecoder::decode(path);

    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->size, QSize(200000, 100000));
    ASSERT_TRUE(thumbnail) << thumbnail.error().toStdString();
    EXPECT_EQ(thumbnail->size(), QSize(400, 200));
    ASSERT_TRUE(whole) << whole.error().toStdString();
    EXPECT_LE(qint64(whole->width()) * whole->height(), SvgDrawing::maxDrawnPixels);
    EXPECT_EQ(whole->width(), 2 * whole->height());
}

TEST_F(SvgDrawingTest, a_cancelled_decode_of_a_drawing_fails) {
    const QString path = write(QStringLiteral("plain.svg"), SVG_OPEN "width='100' height='100'>" BACKGROUND "</svg>");
    CancellationToken cancellation;
    cancellation.cancel();

    const Result<QImage> image = ImageDecoder::decode(path, 50, {}, cancellation);

    EXPECT_FALSE(image);
}

// A path of the drawing process and of what hands it a drawing: a drawing librsvg refuses, one inflated
// within the limit or not, one of a size beyond what is drawn. What the call tells, and what it draws.
struct DrawingPath {
    const char *what;
    const char *fileName;
    std::function<QByteArray()> bytes;
    std::optional<QSize> natural; // as SvgDrawing::size() tells it; none: refused
    std::optional<QSize> drawn;   // by SvgDrawing::render() whole; none: refused
};

void PrintTo(const DrawingPath &path, std::ostream *out) {
    *out << path.what;
}

// A drawing of 10 x 10 pixels, padded with spaces inside to `bytes` in all.
QByteArray paddedTo(qsizetype bytes) {
    const QByteArray open = SVG_OPEN "width='10' height='10'>" BACKGROUND;
    const QByteArray close = "</svg>";
    return open + QByteArray(bytes - open.size() - close.size(), ' ') + close;
}

const QByteArray tenByTen = SVG_OPEN "width='10' height='10'>" BACKGROUND "</svg>";

class DrawingPathTest : public ImageFileTest, public testing::WithParamInterface<DrawingPath> {};

TEST_P(DrawingPathTest, tells_the_size_and_draws_what_it_may_and_refuses_the_rest) {
    const DrawingPath &drawing = GetParam();
    const QString path = write(QString::fromUtf8(drawing.fileName), drawing.bytes());

    const std::optional<QSize> natural = SvgDrawing::size(path);
    const Result<QImage> drawn = SvgDrawing::render(path, 0);

    EXPECT_EQ(natural, drawing.natural);
    EXPECT_EQ(drawn.ok(), drawing.drawn.has_value()) << (drawn ? "" : drawn.error().toStdString());
    if (drawn && drawing.drawn) {
        EXPECT_EQ(drawn->size(), *drawing.drawn);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Paths, DrawingPathTest,
    testing::Values(
        DrawingPath{"XML broken off", "broken.svg",
                    [] { return QByteArray(SVG_OPEN "width='10' height='10'><rect"); }, std::nullopt,
                    std::nullopt},
        DrawingPath{"XML whose root is no drawing", "page.svg",
                    [] { return QByteArray("<html xmlns='http://www.w3.org/1999/xhtml'/>"); }, std::nullopt,
                    std::nullopt},
        DrawingPath{"an empty file", "empty.svg", [] { return QByteArray(); }, std::nullopt, std::nullopt},
        DrawingPath{"an entity expanded a billion times", "laughs.svg",
                    [] {
                        QByteArray entities = "<!ENTITY l0 'lol'>";
                        for (int level = 1; level < 10; ++level) {
                            const QByteArray below = "&l" + QByteArray::number(level - 1) + ';';
                            entities +=
                                "<!ENTITY l" + QByteArray::number(level) + " '" + below.repeated(10) + "'>";
                        }
                        return "<?xml version='1.0'?>\n<!DOCTYPE svg [" + entities +
                               "]>\n" SVG_OPEN "width='10' height='10'><text>&l9;</text></svg>";
                    },
                    std::nullopt, std::nullopt},
        DrawingPath{"a drawing compressed", "plain.svgz", [] { return gzipped(tenByTen); }, QSize(10, 10),
                    QSize(10, 10)},
        // librsvg would inflate the inner layer itself, without a limit.
        DrawingPath{"a drawing compressed twice", "twice.svgz", [] { return gzipped(gzipped(tenByTen)); },
                    std::nullopt, std::nullopt},
        DrawingPath{"a compressed drawing broken off", "broken.svgz",
                    [] {
                        const QByteArray whole = gzipped(paddedTo(4096));
                        return whole.left(whole.size() / 2);
                    },
                    std::nullopt, std::nullopt},
        DrawingPath{"a compressed drawing inflating to the limit", "full.svgz",
                    [] { return gzipped(paddedTo(SvgDrawing::maxDocumentBytes)); }, QSize(10, 10),
                    QSize(10, 10)},
        DrawingPath{"a compressed drawing inflating a byte beyond the limit", "over.svgz",
                    [] { return gzipped(paddedTo(SvgDrawing::maxDocumentBytes + 1)); }, std::nullopt,
                    std::nullopt},
        DrawingPath{"a drawing of the largest size stored", "full.svg",
                    [] { return paddedTo(SvgDrawing::maxDocumentBytes); }, QSize(10, 10), QSize(10, 10)},
        DrawingPath{"a drawing a byte larger", "over.svg",
                    [] { return paddedTo(SvgDrawing::maxDocumentBytes + 1); }, std::nullopt, std::nullopt},
        // Within the pixels drawn, but wider than cairo's largest side.
        DrawingPath{"a side beyond cairo's largest", "wide.svg",
                    [] { return QByteArray(SVG_OPEN "width='100000' height='10'>" BACKGROUND "</svg>"); },
                    QSize(100000, 10), QSize(32767, 3)}),
    [](const auto &info) { return "path_" + std::to_string(info.index); });

// One <text> of 25,000 characters, which librsvg lays out for half a minute of processor time.
QByteArray longText() {
    return SVG_OPEN "width='200' height='200'><text x='0' y='100' font-size='12'>" + QByteArray(25'000, 'W') +
           "</text></svg>";
}

// A call made on a thread of its own, so that the test acts on its drawing process meanwhile; the
// destructor waits for it.
class CallOnThread final {
public:
    explicit CallOnThread(std::function<Result<QImage>()> call)
        : m_result(std::async(std::launch::async, std::move(call))) {}

    // Whether the call ended within waitUntil's bound.
    bool ended() {
        return waitUntil(
            [this] { return m_result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    }
    Result<QImage> result() { return m_result.get(); }

private:
    std::future<Result<QImage>> m_result;
};

// The drawing process once it runs (started by a call on another thread); none when none started in time.
std::optional<pid_t> runningDrawingProcess() {
    QList<pid_t> running;
    waitUntil([&running] {
        running = childProcessesRunning(DrawingProcess::fileName);
        return !running.isEmpty();
    });
    return running.isEmpty() ? std::nullopt : std::optional(running.first());
}

// The processor time spent by the drawing processes `call` ran, which it saw end.
std::chrono::nanoseconds processorTimeOfDrawingProcesses(const std::function<void()> &call) {
    const std::chrono::nanoseconds before = endedChildrenProcessorTime();
    call();
    return endedChildrenProcessorTime() - before;
}

// What SvgDrawing::render() made of a drawing, and the processor time its drawing process spent.
struct Rendered {
    Result<QImage> image;
    std::chrono::nanoseconds spent;
};

Rendered renderedCountingProcessorTime(const QString &path, int maxPixelSize) {
    std::optional<Result<QImage>> image;
    const std::chrono::nanoseconds spent = processorTimeOfDrawingProcesses(
        [&image, &path, maxPixelSize] { image = SvgDrawing::render(path, maxPixelSize); });
    return {std::move(*image), spent};
}

// The drawing process under a limit of processor time that the long text passes within seconds, so that a
// test of the limit need not spend the process's own 20 s.
constexpr DrawingProcess::Limits shortProcessorTime{std::chrono::seconds(2),
                                                    DrawingProcess::limits.wallClock};

// Ended by its own processor time, not by the wall clock: a busy machine gives it less of each second, an
// idle one took it to the wall clock's limit with ten times the processor time.
TEST_F(SvgDrawingTest, a_drawing_that_spends_processor_time_is_ended_at_its_limit) {
    const DrawingProcessTestSeam seam(std::nullopt, shortProcessorTime);
    const QString path = write(QStringLiteral("text.svg"), longText());

    const Rendered rendered = renderedCountingProcessorTime(path, 256);

    ASSERT_FALSE(rendered.image);
    EXPECT_TRUE(
        rendered.image.error().contains(QStringLiteral("stopped at its limit of 2 s of processor time")))
        << rendered.image.error().toStdString();
    EXPECT_LT(rendered.spent, 2 * shortProcessorTime.processorTime);
}

// Ended as the token is cancelled, not at its limit.
TEST_F(SvgDrawingTest, a_decode_cancelled_while_the_drawing_is_drawn_ends_at_once) {
    const DrawingProcessTestSeam seam(std::nullopt, shortProcessorTime);
    const QString path = write(QStringLiteral("text.svg"), longText());
    CancellationToken cancellation;
    std::optional<Result<QImage>> image;

    const std::chrono::nanoseconds spent = processorTimeOfDrawingProcesses([&] {
        CallOnThread decode(
            [path, cancellation] { return ImageDecoder::decode(path, 256, {}, cancellation); });
        ASSERT_TRUE(runningDrawingProcess());
        cancellation.cancel();
        ASSERT_TRUE(decode.ended());
        image = decode.result();
    });

    ASSERT_TRUE(image);
    ASSERT_FALSE(*image);
    EXPECT_TRUE(image->error().endsWith(QStringLiteral(": cancelled"))) << image->error().toStdString();
    EXPECT_LT(spent, shortProcessorTime.processorTime);
}

// Apart from the other drawings' tests, which a sanitizer's build runs whole.
class DrawingProcessMemoryTest : public ImageFileTest {};

// 48 pictures of the drawing's size kept at once, 6 GB in all, each costing nothing to make: the drawing
// fails as its memory is refused, the process ending itself long before its limits, whatever it would take
// without its limit of memory.
TEST_F(DrawingProcessMemoryTest, a_drawing_that_needs_more_memory_than_the_process_may_have_fails_at_once) {
#if defined(__SANITIZE_ADDRESS__) || TARVEL_THREAD_SANITIZER
    GTEST_SKIP() << "a sanitizer's shadow memory leaves no room for a limit on the process's memory";
#endif
    QByteArray results;
    for (int result = 0; result < 48; ++result)
        results += "<feMerge result='r" + QByteArray::number(result) + "'/>";
    const QString path =
        write(QStringLiteral("results.svg"),
              SVG_OPEN "width='8192' height='4096'><filter id='f' x='0' y='0' width='8192' height='4096' "
                       "filterUnits='userSpaceOnUse'>" +
                  results + "</filter><rect width='8192' height='4096' filter='url(#f)'/></svg>");

    const Rendered rendered = renderedCountingProcessorTime(path, 0);

    ASSERT_FALSE(rendered.image);
    EXPECT_TRUE(
        rendered.image.error().endsWith(QStringLiteral("the drawing process ended without drawing it")))
        << rendered.image.error().toStdString();
    EXPECT_LT(rendered.spent, DrawingProcess::limits.processorTime / 4);
}

// Puts the process's descriptor limit back as it found it.
class DrawingProcessDescriptorsTest : public SvgDrawingTest {
protected:
    DrawingProcessDescriptorsTest() { ::getrlimit(RLIMIT_NOFILE, &m_before); }
    ~DrawingProcessDescriptorsTest() override { ::setrlimit(RLIMIT_NOFILE, &m_before); }

    rlimit m_before{};
};

// librsvg and its libraries have no use for the descriptors the app raised its limit for. The program keeps
// what its limit was before this raise for the rest of its run, as the app does: its later drawing processes
// start with 512 descriptors, which they never come near.
TEST_F(DrawingProcessDescriptorsTest,
       a_drawing_process_holds_the_descriptors_the_program_had_before_raising_it) {
    if (m_before.rlim_max != RLIM_INFINITY && m_before.rlim_max < 1024)
        GTEST_SKIP() << "the hard limit is " << m_before.rlim_max;
    rlimit lowered = m_before;
    lowered.rlim_cur = 512;
    ::setrlimit(RLIMIT_NOFILE, &lowered);
    raiseOpenDescriptorLimit(1024);
    const QString path = write(QStringLiteral("text.svg"), longText());
    CancellationToken cancellation;

    CallOnThread decode([path, cancellation] { return ImageDecoder::decode(path, 256, {}, cancellation); });
    const std::optional<pid_t> process = runningDrawingProcess();
    const std::optional<qint64> descriptors =
        process ? softLimit(*process, QStringLiteral("Max open files")) : std::nullopt;
    cancellation.cancel();

    ASSERT_TRUE(decode.ended());
    EXPECT_EQ(descriptors, 512);
}

// The compressed drawing of 250 MB is refused as it passes the limit, not once inflated whole: the text
// inflated so far, whose block grows by doubling, holds at most twice the limit. Under AddressSanitizer each
// block it outgrew stays in the tool's quarantine, as much again (102 MB in all, measured); ThreadSanitizer
// writes its shadow of a block as the block is allocated.
TEST_F(SvgDrawingTest, a_compressed_drawing_is_refused_as_it_inflates_beyond_the_limit) {
#if defined(__SANITIZE_ADDRESS__)
    constexpr qint64 heldBlocks = 4;
#else
    constexpr qint64 heldBlocks = 2;
#endif
    const HostileDrawings drawings(m_dir.path());
    const HostileDrawing bomb = drawings.at(HostileDrawings::count - 1);
    const QString path = write(bomb.fileName, bomb.bytes);
    forgetPeakMemory();
    const qint64 before = peakResidentBytes();

    const Result<QImage> image = SvgDrawing::render(path, 0);

    EXPECT_FALSE(image);
    if (!TARVEL_THREAD_SANITIZER) {
        EXPECT_LT(peakResidentBytes() - before, heldBlocks * SvgDrawing::maxDocumentBytes);
    }
}

} // namespace
