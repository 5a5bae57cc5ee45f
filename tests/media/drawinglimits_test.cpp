// The drawing process's limits as every reader meets them through the decoder: a stand-in in its place that
// stops mid-picture, answers without end or is not there at all makes the decode fail soon, with a sentence
// that names what happened.
#include "media/drawingprocess.h"
#include "media/imagedecoder.h"

#include "imagefiletest.h"
#include "support/drawingprocesstestseam.h"
#include "support/waituntil.h"

#include <QFile>

#include <future>
#include <thread>
#include <vector>

#include <time.h>

#include <gtest/gtest.h>

using namespace tarvel;
using namespace tarvel::test;
using namespace std::chrono_literals;

namespace {

// A drawing of 1000 × 1000: 4 MB of pixels when decoded whole.
const QByteArray drawing = "<svg xmlns='http://www.w3.org/2000/svg' width='1000' height='1000'/>";

// The start of every stand-in: it reads the drawing as the drawing process does.
#define READS_THE_DRAWING "#!/bin/sh\nread length\nhead -c \"$length\" >/dev/null\n"
// What a stand-in does that waits for nothing more: it sleeps for a minute, which no bound of the test
// reaches, and then ends.
#define STARVES "sleep 60\n"

struct StandInCase {
    const char *what;
    QByteArray script; // empty: no program at all; without "#!", a file that may not be run
    DrawingProcess::Limits limits;
    const char *told; // in the failure
};

class DrawingLimitsTest : public ImageFileTest {};

class DrawingProcessStandInTest : public ImageFileTest, public testing::WithParamInterface<StandInCase> {};

TEST_P(DrawingProcessStandInTest, a_misbehaving_drawing_process_fails_the_decode_with_a_sentence_naming_it) {
    const StandInCase &standIn = GetParam();
    SCOPED_TRACE(standIn.what);
    const QString path = write(QStringLiteral("drawing.svg"), drawing);
    QString program = m_dir.filePath(QStringLiteral("stand-in"));
    if (!standIn.script.isEmpty()) {
        ASSERT_TRUE(writeBytes(program, standIn.script));
        const bool runnable = standIn.script.startsWith("#!");
        ASSERT_TRUE(
            QFile::setPermissions(program, runnable ? QFile::ReadOwner | QFile::ExeOwner : QFile::ReadOwner));
    }
    const DrawingProcessTestSeam seam(program, standIn.limits);

    const Result<QImage> image = ImageDecoder::decode(path);

    ASSERT_FALSE(image);
    EXPECT_TRUE(image.error().contains(QString::fromUtf8(standIn.told))) << image.error().toStdString();
    // A reason the process gives is repeated, within reason.
    EXPECT_LT(image.error().size(), 1000);
}

constexpr DrawingProcess::Limits ownLimits = DrawingProcess::limits;
// For the stand-ins that stop: a wall clock the test need not wait long for.
constexpr DrawingProcess::Limits shortWallClock{DrawingProcess::limits.processorTime, 1s};

INSTANTIATE_TEST_SUITE_P(
    StandIns, DrawingProcessStandInTest,
    testing::Values(
        StandInCase{"stops after the first megabyte of the picture",
                    READS_THE_DRAWING "echo 1000 1000\nread size\nhead -c 1048576 /dev/zero\n" STARVES,
                    shortWallClock, "stopped at its limit of 1 s on the wall clock"},
        StandInCase{"stops before it tells the size", READS_THE_DRAWING STARVES, shortWallClock,
                    "stopped at its limit of 1 s on the wall clock"},
        StandInCase{"does not end after the whole picture",
                    READS_THE_DRAWING "echo 1000 1000\nread size\nhead -c 4000000 /dev/zero\n" STARVES,
                    shortWallClock, "stopped at its limit of 1 s on the wall clock"},
        StandInCase{"fails on its way out after the whole picture",
                    READS_THE_DRAWING "echo 1000 1000\nread size\nhead -c 4000000 /dev/zero\nexit 1\n",
                    ownLimits, "the drawing process failed after drawing it"},
        StandInCase{"answers a megabyte without a line break",
                    READS_THE_DRAWING "head -c 1048576 /dev/zero\n" STARVES, ownLimits,
                    "the drawing process told no size"},
        StandInCase{"refuses the drawing with a reason of a megabyte",
                    READS_THE_DRAWING "printf 'error '\nhead -c 1048576 /dev/zero | tr '\\0' x\necho\n",
                    ownLimits, "xxxxxxxxxx"},
        StandInCase{"ends without an answer", READS_THE_DRAWING "exit 3\n", ownLimits,
                    "the drawing process ended without drawing it"},
        StandInCase{"is not there", QByteArray(), ownLimits, "is missing"},
        StandInCase{"cannot be run", "not a program", ownLimits, "could not start"}));

// The program's own drawing process: what names it when it is missing names the program.
TEST_F(DrawingLimitsTest, a_missing_drawing_program_is_named) {
    const QString path = write(QStringLiteral("drawing.svg"), drawing);
    const QString missing = m_dir.filePath(DrawingProcess::fileName);
    const DrawingProcessTestSeam seam(missing);

    const Result<QImage> image = ImageDecoder::decode(path, 100);

    ASSERT_FALSE(image);
    EXPECT_TRUE(image.error().contains(QStringLiteral("the drawing program %1 is missing").arg(missing)))
        << image.error().toStdString();
}

// Quitting ends a drawing in progress at once: the decode fails saying so, long before its limits.
TEST_F(DrawingLimitsTest, a_drawing_in_progress_ends_when_the_program_quits) {
    const QString path = write(QStringLiteral("drawing.svg"), drawing);
    const QString program = m_dir.filePath(QStringLiteral("stand-in"));
    ASSERT_TRUE(writeBytes(program, READS_THE_DRAWING
                           "echo 1000 1000\nread size\nhead -c 4096 /dev/zero\ntouch \"$0\"-mid\n" STARVES));
    ASSERT_TRUE(QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner));
    const DrawingProcessTestSeam seam(program);

    std::future<Result<QImage>> decoding =
        std::async(std::launch::async, [&path] { return ImageDecoder::decode(path); });
    ASSERT_TRUE(waitUntil([&program] { return QFile::exists(program + QStringLiteral("-mid")); }));
    DrawingProcess::endAllForQuit();

    ASSERT_EQ(decoding.wait_for(generousWait), std::future_status::ready);
    const Result<QImage> image = decoding.get();
    ASSERT_FALSE(image);
    EXPECT_EQ(image.error(), QStringLiteral("Cannot read drawing \"%1\": the program is quitting").arg(path));
}

// Only the drawing's own processor time counts against it: a program that has worked for longer than the
// limit itself, as one does after a while in use, still gets its drawings, to the end of the process.
TEST_F(DrawingLimitsTest, the_programs_own_processor_time_is_not_the_drawings) {
    const QString path = write(QStringLiteral("drawing.svg"), drawing);
    // Twenty times what the drawing takes, so that a loaded machine does not take it there.
    const DrawingProcess::Limits limits{DrawingProcess::limits.processorTime / 20, DrawingProcess::limits.wallClock};
    const DrawingProcessTestSeam seam(std::nullopt, limits);
    const auto ownProcessorTime = [] {
        timespec used{};
        ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
        return std::chrono::seconds(used.tv_sec) + std::chrono::nanoseconds(used.tv_nsec);
    };
    // Spent on four threads, for a quarter of the time.
    std::vector<std::thread> workers;
    for (int worker = 0; worker < 4; ++worker)
        workers.emplace_back([&] {
            volatile unsigned spins = 0;
            while (ownProcessorTime() < limits.processorTime * 11 / 10)
                spins = spins + 1;
        });
    for (std::thread &worker : workers)
        worker.join();

    const Result<QImage> image = ImageDecoder::decode(path, 100);

    ASSERT_TRUE(image) << image.error().toStdString();
    EXPECT_EQ(image->size(), QSize(100, 100));
}

} // namespace
