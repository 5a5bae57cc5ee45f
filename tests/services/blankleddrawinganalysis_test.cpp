// What the label and text analysis gets of drawings that begin with white space, imported as the user
// imports them: the items the library hands over after the import, analysed by the real analyser. Each
// drawing is labelled from its thumbnail, and its text is read from the drawing itself.
#include "library/importfixture.h"
#include "platform/blockingwait.h"
#include "services/aiprocessingservice.h"
#include "support/blankleddrawings.h"
#include "support/qtprinters.h"

#include <QMutex>
#include <QMutexLocker>

#include <chrono>

namespace tarvel::test {
namespace {

using namespace std::chrono_literals;

// Answers no labels and remembers the size of each picture it was shown.
class RecordingClassifier final : public ImageClassifier {
public:
    QList<Observation> classify(const QImage &image) override {
        const QMutexLocker locker(&mutex);
        shownSizes.append(image.size());
        return {};
    }
    QMutex mutex;
    QList<QSize> shownSizes;
};

class BlankLedDrawingAnalysisTest : public ImportTest {
protected:
    BlankLedDrawingAnalysisTest() { openNewLibrary(QStringLiteral("Drawings")); }
};

TEST_F(BlankLedDrawingAnalysisTest, a_drawing_after_white_space_is_labelled_and_its_text_read) {
    const QList<BlankLedDrawing> drawings = blankLedDrawings();
    QStringList sources;
    for (const BlankLedDrawing &drawing : drawings)
        sources.append(writeSource(drawing.fileName, drawing.bytes));
    importFiles(sources);
    ASSERT_EQ(manager->assets.get().size(), drawings.size()) << "every drawing is imported";
    ASSERT_TRUE(
        waitUntil([this, &drawings] { return recording.labelAnalysisBatch.size() == drawings.size(); }));

    // Declared before the analyser, which reports into them until it has stopped.
    QMutex mutex;
    QStringList texts;
    auto owned = std::make_unique<RecordingClassifier>();
    RecordingClassifier &classifier = *owned;
    AIProcessingService analyser(std::move(owned));
    blockingWait(
        analyser.setResultHandler([&mutex, &texts](Uuid, QString, QString text) -> QCoro::Task<void> {
            const QMutexLocker locker(&mutex);
            texts.append(text);
            co_return;
        }));
    blockingWait(analyser.enqueueBatch(recording.labelAnalysisBatch));

    const auto analysed = [&mutex, &texts] {
        const QMutexLocker locker(&mutex);
        return texts.size();
    };
    EXPECT_TRUE(test::waitUntil([&] { return analysed() == drawings.size(); }, 120s))
        << analysed() << " of " << drawings.size() << " analysed";
    blockingWait(analyser.stopProcessing());
    const QMutexLocker textsLocked(&mutex);
    EXPECT_EQ(texts, QStringList(drawings.size(), QStringLiteral("Checkout")));
    const QMutexLocker shownLocked(&classifier.mutex);
    EXPECT_EQ(classifier.shownSizes, QList<QSize>(drawings.size(), blankLedDrawingSize))
        << "labelled from the thumbnail";
}

} // namespace
} // namespace tarvel::test
