// The frame converter between a player's sink, which offers frames on its own thread, and the conversion
// thread, which makes images of them. The media framework's conversion is stood in for by one that tells
// which frame it converts and when, and notices a frame that changes under it: every access to a frame's
// memory is inside the framework, so the sanitizers see no frame used after a newer offer replaced it.

#include "media/qtmediamodule/qtframeconverter.h"
#include "media/qtmediamodule/qtframescaling.h"
#include "platform/threadhandoff.h"

#include "support/waituntil.h"

#include <QColor>
#include <QVideoFrameFormat>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace tarvel::mediamodule;
using namespace tarvel::test;

namespace {

// A frame told apart by its number, kept as its start time.
QVideoFrame numberedFrame(qint64 number) {
    QVideoFrame frame(QVideoFrameFormat(QSize(2, 2), QVideoFrameFormat::Format_RGBA8888));
    frame.setStartTime(number);
    return frame;
}

qint64 numberOf(const QImage &image) {
    return image.text(QStringLiteral("frame")).toLongLong();
}

// Stands in for the media framework's conversion. While its gate is closed, each conversion waits there
// after it has started; a frame whose number changed by the time it is let through was used after a newer
// offer had replaced it.
class GatedConversion final {
public:
    QImage convert(const QVideoFrame &frame) {
        const qint64 number = frame.startTime();
        std::unique_lock lock(m_mutex);
        ++m_started;
        m_changed.notify_all();
        m_changed.wait_for(lock, generousWait, [this] { return m_open; });
        if (frame.startTime() != number)
            ++m_changedUnderIt;
        QImage image(1, 1, QImage::Format_ARGB32);
        image.setText(QStringLiteral("frame"), QString::number(number));
        return image;
    }

    // Whether `count` conversions have started, within the suite's bound.
    bool waitForStarted(int count) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, generousWait, [&] { return m_started >= count; });
    }

    void open() {
        const std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }

    int changedUnderIt() {
        const std::lock_guard lock(m_mutex);
        return m_changedUnderIt;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
    int m_started = 0;
    int m_changedUnderIt = 0;
};

class FrameConverter : public testing::Test {
protected:
    FrameConverter()
        : m_converter(new QtFrameConverter(
              [this](const QVideoFrame &frame, QSize) { return m_conversion.convert(frame); })) {
        QObject::connect(m_converter, &QtFrameConverter::converted, &m_receiver,
                         [this](const QImage &image) { m_shown.push_back(numberOf(image)); });
    }

    ~FrameConverter() override {
        m_conversion.open();
        std::atomic_bool gone = false;
        QObject::connect(m_converter, &QObject::destroyed, [&gone] { gone = true; });
        tarvel::markHandedOver(m_converter);
        m_converter->deleteLater(); // on the conversion thread, as a playback's engine hands it over
        EXPECT_TRUE(waitUntil([&gone] { return gone.load(); }));
    }

    // Offers frames `first` to `last` from a thread of their own, as a sink hands them over.
    void offerFromAThread(qint64 first, qint64 last) {
        std::thread sink([this, first, last] {
            for (qint64 number = first; number <= last; ++number)
                m_converter->offer(numberedFrame(number));
        });
        sink.join();
    }

    GatedConversion m_conversion;
    QtFrameConverter *m_converter;
    QObject m_receiver;          // on the test's thread, where each image is shown
    std::vector<qint64> m_shown; // the numbers of the frames shown, in order
};

// Frames offered while a conversion runs: once it ends, the newest of them is shown, and those between
// are skipped. A break that dropped them showed the first offered after the conversion started.
TEST_F(FrameConverter,
       frames_offered_during_a_conversion_leave_the_newest_shown_and_none_used_after_it_is_replaced) {
    offerFromAThread(1, 1);
    ASSERT_TRUE(m_conversion.waitForStarted(1));
    offerFromAThread(2, 20);
    m_conversion.open();

    ASSERT_TRUE(waitUntil([this] { return !m_shown.empty(); }));
    EXPECT_EQ(m_conversion.changedUnderIt(), 0) << "the first frame was used after a newer one replaced it";
    EXPECT_TRUE(waitUntil([this] { return m_shown.size() >= 2; }));
    EXPECT_EQ(m_shown, (std::vector<qint64>{1, 20}));
    EXPECT_EQ(m_conversion.changedUnderIt(), 0);
}

// A stream of frames offered as fast as a thread can while conversions run beside it: the frames shown
// come in the order offered, the last offered is shown last, and none changed while it was converted.
TEST_F(FrameConverter, a_stream_offered_while_conversions_run_ends_on_its_newest_frame) {
    m_conversion.open();
    constexpr qint64 frames = 2000;
    offerFromAThread(1, frames);

    ASSERT_TRUE(waitUntil([this] { return !m_shown.empty() && m_shown.back() == frames; }))
        << "last shown " << (m_shown.empty() ? 0 : m_shown.back());
    EXPECT_TRUE(std::is_sorted(m_shown.begin(), m_shown.end()));
    EXPECT_EQ(std::adjacent_find(m_shown.begin(), m_shown.end()), m_shown.end()) << "a frame shown twice";
    EXPECT_EQ(m_conversion.changedUnderIt(), 0);
}

// A frame of one colour in a layout the players hand over: YUV told in BT.601's video range, or packed
// opaque RGB, four bytes a pixel with red at `redByte` and the unused byte at `unusedByte`.
struct FrameLayoutCase {
    const char *name;
    QVideoFrameFormat::PixelFormat format;
    int redByte = -1;
    int unusedByte = -1;
};

void PrintTo(const FrameLayoutCase &layout, std::ostream *out) {
    *out << layout.name;
}

class FrameImage : public testing::TestWithParam<FrameLayoutCase> {};

QVideoFrame redFrame(const FrameLayoutCase &layout, QSize size) {
    QVideoFrameFormat format(size, layout.format);
    format.setColorSpace(QVideoFrameFormat::ColorSpace_BT601);
    format.setColorRange(QVideoFrameFormat::ColorRange_Video);
    QVideoFrame frame(format);
    if (!frame.map(QVideoFrame::WriteOnly))
        return {};
    if (layout.redByte >= 0) {
        std::fill_n(frame.bits(0), frame.mappedBytes(0), uchar(0));
        for (int index = 0; index + 4 <= frame.mappedBytes(0); index += 4) {
            frame.bits(0)[index + layout.redByte] = 255;
            frame.bits(0)[index + layout.unusedByte] = 255;
        }
        frame.unmap();
        return frame;
    }
    constexpr uchar y = 81, u = 90, v = 240; // red
    std::fill_n(frame.bits(0), frame.mappedBytes(0), y);
    if (layout.format == QVideoFrameFormat::Format_NV12) {
        uchar *chroma = frame.bits(1);
        for (int index = 0; index < frame.mappedBytes(1); index += 2) {
            chroma[index] = u;
            chroma[index + 1] = v;
        }
    } else {
        std::fill_n(frame.bits(1), frame.mappedBytes(1), u);
        std::fill_n(frame.bits(2), frame.mappedBytes(2), v);
    }
    frame.unmap();
    return frame;
}

QVideoFrame redFrame(QVideoFrameFormat::PixelFormat format, QSize size) {
    return redFrame(FrameLayoutCase{"", format}, size);
}

void expectRed(const QImage &image) {
    const QColor colour = image.pixelColor(image.width() / 2, image.height() / 2);
    EXPECT_GE(colour.red(), 245) << colour.name().toStdString();
    EXPECT_LE(colour.green(), 10) << colour.name().toStdString();
    EXPECT_LE(colour.blue(), 10) << colour.name().toStdString();
}

// A frame larger than the size it is drawn at is made an image of that size, in its own colours; one
// drawn larger keeps its own size. The media framework's own conversion reads the frame's bytes as red too,
// so each row's layout is the framework's.
TEST_P(FrameImage, a_frame_is_made_an_image_of_the_size_it_is_drawn_at_in_its_colours) {
    const QVideoFrame frame = redFrame(GetParam(), QSize(64, 36));
    ASSERT_TRUE(frame.isValid());
    expectRed(QVideoFrame(frame).toImage());

    for (const QSize size : {QSize(32, 18), QSize(64, 36)}) {
        const QImage image = QtFrameConverter::imageOfFrame(frame, size);
        ASSERT_EQ(image.size(), size);
        expectRed(image);
    }
}

// The packed RGB frames are scaled on the conversion thread as the YUV ones are, rather than by the media
// framework, whose conversion renders each frame through OpenGL on that thread.
TEST_P(FrameImage, a_frame_is_made_an_image_without_the_frameworks_conversion) {
    const QVideoFrame frame = redFrame(GetParam(), QSize(64, 36));
    ASSERT_TRUE(frame.isValid());

    const std::optional<QImage> image = scaledImageOfFrame(frame, QSize(32, 18));
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->size(), QSize(32, 18));
    expectRed(*image);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, FrameImage,
    testing::Values(FrameLayoutCase{"planar", QVideoFrameFormat::Format_YUV420P},
                    FrameLayoutCase{"semi_planar", QVideoFrameFormat::Format_NV12},
                    FrameLayoutCase{"xrgb", QVideoFrameFormat::Format_XRGB8888, 1, 0},
                    FrameLayoutCase{"xbgr", QVideoFrameFormat::Format_XBGR8888, 3, 0},
                    FrameLayoutCase{"rgbx", QVideoFrameFormat::Format_RGBX8888, 0, 3},
                    FrameLayoutCase{"bgrx", QVideoFrameFormat::Format_BGRX8888, 2, 3}),
    [](const testing::TestParamInfo<FrameLayoutCase> &info) { return std::string(info.param.name); });

// The converter hands a frame over at the size set for it, with the frame's own size beside it, and the
// newest again when the size changes, as a paused video's frame is drawn larger.
TEST(FrameConverterSize, frames_are_handed_over_at_the_size_set_with_their_own) {
    auto *converter = new QtFrameConverter;
    QObject receiver;
    QSize shown;
    QSize own;
    QObject::connect(converter, &QtFrameConverter::converted, &receiver,
                     [&](const QImage &image, QSize frameSize) {
                         shown = image.size();
                         own = frameSize;
                     });
    converter->setImageSize(QSize(32, 18));
    converter->offer(redFrame(QVideoFrameFormat::Format_YUV420P, QSize(64, 36)));

    EXPECT_TRUE(waitUntil([&] { return shown.isValid(); }));
    EXPECT_EQ(shown, QSize(32, 18));
    EXPECT_EQ(own, QSize(64, 36));
    converter->setImageSize(QSize(48, 27));
    EXPECT_TRUE(waitUntil([&] { return shown == QSize(48, 27); })) << shown.width() << "x" << shown.height();
    std::atomic_bool gone = false;
    QObject::connect(converter, &QObject::destroyed, [&gone] { gone = true; });
    tarvel::markHandedOver(converter);
    converter->deleteLater();
    EXPECT_TRUE(waitUntil([&gone] { return gone.load(); }));
}

} // namespace
