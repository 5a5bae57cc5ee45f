#include "services/aiprocessingservice.h"

#include "media/imageencoder.h"
#include "media/thumbnailfiles.h"
#include "media/thumbnailgenerator.h"
#include "platform/blockingwait.h"
#include "platform/consolecapture.h"
#include "services/vectorimagerasterizer.h"
#include "support/heicfixture.h"
#include "support/imagefixtures.h"
#include "support/qtprinters.h"

#include <QCoreApplication>
#include <QCoro/QCoroTimer>
#include <QDeadlineTimer>
#include <QFont>
#include <QPainter>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

namespace tarvel::test {
namespace {

using namespace std::chrono_literals;

// Answers fixed observations and remembers the size of each image it was shown.
class FakeClassifier final : public ImageClassifier {
public:
    QList<Observation> classify(const QImage &image) override {
        shownSizes.append(image.size());
        return {{"web_site", 0.9f}, {"screenshot", 0.5f}, {"noise", 0.2f}};
    }
    QList<QSize> shownSizes;
};

// A white page with lines of black text in a large font, each centred across the page in the 80 rows from
// its top, as a web page's headings look.
QImage textPage(QSize size, const QList<std::pair<int, QString>> &lines) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(64);
    painter.setFont(font);
    painter.setPen(Qt::black);
    for (const auto &[top, text] : lines)
        painter.drawText(QRect(0, top, size.width(), 80), Qt::AlignCenter, text);
    return image;
}

// A screenshot's label: one line of text in the middle.
QImage textImage(const QString &text, QSize size = {900, 200}) {
    return textPage(size, {{(size.height() - 80) / 2, text}});
}

// Noise-free colour stripes: not blank, no text.
QImage stripes(QSize size = {64, 64}) {
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    for (int x = 0; x < size.width(); x += 8)
        painter.fillRect(x, 0, 8, size.height(), (x / 8) % 2 ? Qt::red : Qt::blue);
    return image;
}

struct Reported {
    Uuid assetID;
    QString labels;
    QString text;
};

class AIProcessingServiceTest : public ::testing::Test {
protected:
    AIProcessingServiceTest() {
        auto fake = std::make_unique<FakeClassifier>();
        classifier = fake.get();
        service = std::make_unique<AIProcessingService>(std::move(fake));
        blockingWait(service->setResultHandler([this](Uuid id, QString labels, QString text) -> QCoro::Task<void> {
            reported.append({id, labels, text});
            co_return;
        }));
    }

    QUrl save(const QImage &image, const QString &name) {
        const QString path = folder.filePath(name);
        EXPECT_TRUE(image.save(path));
        return QUrl::fromLocalFile(path);
    }

    void waitUntilIdle(std::chrono::milliseconds limit = 20s) {
        const QDeadlineTimer deadline(limit);
        while (!deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            // The service's thread answers once the step it is on has ended, a tall page's decode among
            // them: the question may take what is left of the limit.
            const std::chrono::milliseconds left(std::max<qint64>(deadline.remainingTime(), 1));
            if (!blockingWait(service->isProcessing(), left))
                return;
        }
        FAIL() << "the analyser did not finish";
    }

    QTemporaryDir folder;
    FakeClassifier *classifier = nullptr;
    QList<Reported> reported;
    ConsoleCapture console;
    // Declared last, so it goes first: its handler and lines reach the members above until it has stopped.
    std::unique_ptr<AIProcessingService> service;
};

TEST_F(AIProcessingServiceTest, reports_labels_from_the_thumbnail_and_text_recognised_in_the_original) {
    const Uuid id = Uuid::create();
    blockingWait(service->enqueue({id, save(stripes(), "thumb.png"), save(textImage("Sign in"), "original.png")}));
    waitUntilIdle();

    ASSERT_EQ(reported.size(), 1);
    EXPECT_EQ(reported[0].assetID, id);
    EXPECT_EQ(reported[0].labels, QStringLiteral("web site, screenshot"));
    EXPECT_EQ(reported[0].text, QStringLiteral("Sign in"));
    EXPECT_EQ(classifier->shownSizes, QList<QSize>{QSize(64, 64)}) << "labels come from the thumbnail";
    EXPECT_TRUE(console.contains(QStringLiteral("🤖 AI processed asset: ") + id.toString().left(8) +
                                 QStringLiteral("... - Labels: 2, OCR: 7 chars")));
}

TEST_F(AIProcessingServiceTest, a_blank_thumbnail_is_replaced_by_the_original_and_no_text_reports_empty) {
    QImage blank(64, 64, QImage::Format_RGB32);
    blank.fill(Qt::white);
    const Uuid id = Uuid::create();
    blockingWait(service->enqueue({id, save(blank, "blank.png"), save(stripes({300, 200}), "original.png")}));
    waitUntilIdle();

    ASSERT_EQ(reported.size(), 1);
    EXPECT_EQ(reported[0].text, QString());
    EXPECT_EQ(classifier->shownSizes, QList<QSize>{QSize(300, 200)});
    EXPECT_TRUE(console.contains(QStringLiteral("ℹ️ AI: Replaced blank thumbnail with original image for ") +
                                 id.toString().left(8)));
    EXPECT_TRUE(console.contains(QStringLiteral("🤖 AI processed asset: ") + id.toString().left(8) +
                                 QStringLiteral("... - Labels: 2, OCR: 0 chars")));
}

TEST_F(AIProcessingServiceTest, a_missing_thumbnail_prints_one_line_and_reports_nothing) {
    const Uuid id = Uuid::create();
    blockingWait(service->enqueue({id, QUrl::fromLocalFile(folder.filePath("missing.png")), std::nullopt}));
    waitUntilIdle();
    EXPECT_TRUE(reported.isEmpty());
    EXPECT_TRUE(console.contains(QStringLiteral("⚠️ AI: Failed to load thumbnail for asset ") + id.toString()));
}

TEST_F(AIProcessingServiceTest, an_asset_pending_twice_is_analysed_once_and_removal_and_stop_empty_the_queue) {
    // A handler that holds the first item keeps the others pending while the test looks.
    bool release = false;
    blockingWait(service->setResultHandler([&release, this](Uuid id, QString labels, QString text) -> QCoro::Task<void> {
        while (!release)
            co_await QCoro::sleepFor(5ms);
        reported.append({id, labels, text});
    }));
    const QUrl thumbnail = save(stripes(), "thumb.png");
    const Uuid first = Uuid::create(), second = Uuid::create(), third = Uuid::create();
    blockingWait(service->enqueueBatch({{first, thumbnail, std::nullopt}, {second, thumbnail, std::nullopt},
                                        {second, thumbnail, std::nullopt}, {third, thumbnail, std::nullopt}}));
    blockingWait(service->enqueue({third, thumbnail, std::nullopt}));
    QDeadlineTimer deadline(10s);
    while (blockingWait(service->pendingItems()).size() != 2 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(blockingWait(service->pendingItems()).size(), 2) << "the first is under analysis";

    blockingWait(service->removePendingItems(second));
    EXPECT_EQ(blockingWait(service->pendingItems()).size(), 1);
    blockingWait(service->stopProcessing());
    release = true;
    waitUntilIdle();
    ASSERT_EQ(reported.size(), 1) << "the item under analysis finishes, the rest is dropped";
    EXPECT_EQ(reported[0].assetID, first);
}

// Holds its classification until the test lets it go, and tells whether it was destroyed mid-way.
class GatedClassifier final : public ImageClassifier {
public:
    struct Gate {
        std::atomic_bool entered = false, released = false, classifying = false;
        std::atomic_bool destroyedWhileClassifying = false;
    };
    explicit GatedClassifier(std::shared_ptr<Gate> gate) : m_gate(std::move(gate)) {}
    ~GatedClassifier() override { m_gate->destroyedWhileClassifying = m_gate->classifying.load(); }
    QList<Observation> classify(const QImage &) override {
        const std::shared_ptr<Gate> gate = m_gate; // outlives this classifier if it is destroyed meanwhile
        gate->classifying = true;
        gate->entered = true;
        gate->entered.notify_all();
        gate->released.wait(false);
        gate->classifying = false;
        return {{"web_site", 0.9f}};
    }

private:
    std::shared_ptr<Gate> m_gate;
};

// The analysis runs on the pool while the actor awaits it; a service destroyed meanwhile (a closed library,
// a quitting application) must not leave it reading a classifier and recognizer that are gone.
// Taller than the text engine reads at once (32,767 rows): the page is read piece by piece, each line of
// text once, whether it lies near the bottom or across the place where two pieces meet.
TEST_F(AIProcessingServiceTest, the_text_of_a_page_taller_than_the_engine_reads_is_recognised_to_its_bottom) {
    const QImage page = textPage(QSize(600, 40000), {{200, QStringLiteral("Welcome aboard")},
                                                      {1000, QStringLiteral("Between pieces")},
                                                      {39800, QStringLiteral("Contact us")}});
    const Uuid id = Uuid::create();
    blockingWait(service->enqueue({id, save(stripes(), "thumb.png"), save(page, "page.png")}));
    // Some forty pieces, each a full reading: seconds on an idle machine, many more on a busy one.
    waitUntilIdle(3min);

    ASSERT_EQ(reported.size(), 1);
    EXPECT_EQ(reported[0].text, QStringLiteral("Welcome aboard Between pieces Contact us"));
}

// Phones store their photos and screenshots as HEIC, which Qt's own reader does not know: the text comes
// from the asset's own file, read as the import reads it, not from its small thumbnail.
TEST_F(AIProcessingServiceTest, the_text_of_a_heic_original_is_recognised) {
    if (!heicEncoderAvailable())
        SKIP_WITHOUT_TOOL(heicEncoderTool);
    const Result<QByteArray> heic = ImageEncoder::encodeHeic(textImage(QStringLiteral("Sign in")), 0.9);
    ASSERT_TRUE(heic) << heic.error().toStdString();
    const QString original = folder.filePath(QStringLiteral("IMG_0007.HEIC"));
    ASSERT_TRUE(writeBytes(original, *heic));
    const Uuid id = Uuid::create();
    blockingWait(service->enqueue({id, save(stripes(), "thumb.png"), QUrl::fromLocalFile(original)}));
    waitUntilIdle();

    ASSERT_EQ(reported.size(), 1);
    EXPECT_EQ(reported[0].text, QStringLiteral("Sign in"));
}

// A drawing has no pixels of its own: one claiming 32768 × 32768 pixels (under its own name or another's)
// is read from the thumbnail its import drew, at a bounded size, not at the most pixels a drawing may have
// (32 megapixels, hundreds of megabytes with the recognizer's copies), and its text is still read.
class PosterSizedDrawing : public AIProcessingServiceTest,
                           public ::testing::WithParamInterface<const char *> {};

TEST_P(PosterSizedDrawing, is_read_for_analysis_at_a_bounded_size) {
    const QByteArray drawing =
        "<svg xmlns='http://www.w3.org/2000/svg' width='32768' height='32768' "
        "viewBox='0 0 1000 1000'><rect width='1000' height='1000' fill='white'/>"
        "<text x='100' y='500' font-family='DejaVu Sans' font-size='80'>Sign in</text></svg>";
    const QString original = folder.filePath(QString::fromUtf8(GetParam()));
    ASSERT_TRUE(writeBytes(original, drawing));
    const Uuid id = Uuid::create();
    const Result<ThumbnailGenerator::DrawingThumbnails> drawn =
        ThumbnailGenerator::generateDrawingThumbnails(id, original, folder.path(), ThumbnailQuality::medium);
    ASSERT_TRUE(drawn && !drawn->notDrawn && !drawn->notWritten);
    const QUrl thumbnail = QUrl::fromLocalFile(ThumbnailFiles::smallFilePath(folder.path(), id));
    blockingWait(service->enqueue({id, thumbnail, QUrl::fromLocalFile(original)}));
    waitUntilIdle(1min);

    ASSERT_EQ(reported.size(), 1);
    ASSERT_EQ(classifier->shownSizes.size(), 1);
    EXPECT_LE(std::max(classifier->shownSizes[0].width(), classifier->shownSizes[0].height()),
              VectorImageRasterizer::longSide);
    EXPECT_EQ(reported[0].text, QStringLiteral("Sign in"));
}

INSTANTIATE_TEST_SUITE_P(Names, PosterSizedDrawing, ::testing::Values("poster.svg", "poster.png"));

TEST(AIProcessingServiceLifetime, a_service_destroyed_during_an_analysis_waits_for_it_to_end) {
    QTemporaryDir folder;
    const QString thumbnail = folder.filePath(QStringLiteral("thumb.png"));
    ASSERT_TRUE(stripes().save(thumbnail));
    auto gate = std::make_shared<GatedClassifier::Gate>();
    auto service = std::make_unique<AIProcessingService>(std::make_unique<GatedClassifier>(gate));
    blockingWait(service->enqueue({Uuid::create(), QUrl::fromLocalFile(thumbnail), std::nullopt}));
    gate->entered.wait(false);

    // The classification is let go once the destructor has returned, or after a grace period when the
    // destructor waits for it as it should; the period bounds the test, it never decides the verdict.
    std::mutex mutex;
    std::condition_variable destroyed;
    bool destructorReturned = false;
    std::thread releaser([&] {
        std::unique_lock lock(mutex);
        destroyed.wait_for(lock, 500ms, [&] { return destructorReturned; });
        gate->released = true;
        gate->released.notify_all();
    });
    service.reset();
    {
        const std::lock_guard lock(mutex);
        destructorReturned = true;
    }
    destroyed.notify_all();
    releaser.join();
    EXPECT_FALSE(gate->destroyedWhileClassifying);
}

TEST(TextRecognizer, reads_rendered_text_and_ignores_an_empty_image) {
    TextRecognizer recognizer;
    EXPECT_EQ(recognizer.recognizeText(textImage(QStringLiteral("Checkout Total"))), QStringLiteral("Checkout Total"));
    EXPECT_EQ(recognizer.recognizeText(stripes()), std::nullopt);
}

// A banner wider than the engine reads at once (32,767 columns) is read from a copy narrowed to fit.
TEST(TextRecognizer, an_image_wider_than_the_engine_reads_is_read_narrowed) {
    TextRecognizer recognizer;
    EXPECT_EQ(recognizer.recognizeText(textImage(QStringLiteral("Summer sale"), QSize(33000, 200))),
              QStringLiteral("Summer sale"));
}

// A quitting application must not wait for a page that takes the engine a minute: the check is asked
// before the engine starts and by the engine itself while it reads, and a yes ends the reading unread.
TEST(TextRecognizer, a_cancellation_check_is_asked_while_the_engine_reads_and_a_yes_stops_it) {
    TextRecognizer recognizer;
    const QImage page = textImage(QStringLiteral("Checkout Total"));
    int checks = 0;
    EXPECT_EQ(recognizer.recognizeText(page, [&checks] { return ++checks < 0; }), QStringLiteral("Checkout Total"))
        << "a check that never says yes changes nothing";
    EXPECT_GE(checks, 3) << "asked before the start, by the engine, and after it";

    for (const int noes : {0, 1}) {
        int asked = 0;
        EXPECT_EQ(recognizer.recognizeText(page, [&] { return ++asked > noes; }), std::nullopt) << noes;
        EXPECT_LE(asked, noes + 2) << "the engine stopped at the first yes";
    }
    EXPECT_EQ(recognizer.recognizeText(page), QStringLiteral("Checkout Total")) << "the engine reads again after";
}

} // namespace
} // namespace tarvel::test
