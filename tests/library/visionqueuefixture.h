#pragma once

#include "librarymanagerfixture.h"

#include "library/embeddingsearchcontrol.h"
#include "library/visioninferencecontrol.h"

#include <QHash>

#include <chrono>

// A library manager with an open library whose vision server and embedding server are scripted fakes, for
// the tests of the vision queue, the analysis and the embeddings.
namespace tarvel::test {

// Answers each analysis from a script, after the script's delay on the test's clock; with the script used
// up, an analysis hangs until it is cancelled.
class ScriptedVisionInference final : public VisionInferenceControl {
public:
    struct Answer {
        Analysis outcome;
        std::chrono::milliseconds delay{0};
    };

    explicit ScriptedVisionInference(Clock &clock)
        : m_clock(clock) {}

    std::optional<QString> resolveSelectedModelId() override { return model; }
    QCoro::Task<std::optional<VisionError>> startServer() override;
    QCoro::Task<std::optional<VisionError>> ensureServerHealthy(QString reason,
                                                               std::chrono::milliseconds timeout) override;
    QCoro::Task<Analysis> analyzeImage(QUrl imageFile, CancellationToken token) override;
    QCoro::Task<QString> serverStateSummary() override;
    QCoro::Task<QStringList> recentServerLogLines() override;

    std::optional<QString> model = QStringLiteral("test-model");
    QList<Answer> answers;
    QStringList serverLogLines;
    std::optional<VisionError> healthFailure;
    // What was asked: the analysed file names with the clock's seconds since the start, the health checks'
    // reasons, the server starts.
    QStringList analyses;
    QStringList healthChecks;
    int serverStarts = 0;
    QDateTime start;

private:
    Clock &m_clock;
};

class FakeEmbeddingSearch final : public EmbeddingSearchControl {
public:
    QCoro::Task<Result<QList<float>>> embedText(QString text) override;
    QCoro::Task<void> cacheEmbedding(Uuid assetID, QByteArray vector) override;
    QCoro::Task<void> forgetEmbedding(Uuid assetID) override;
    QCoro::Task<bool> isServerRunning() override;
    QCoro::Task<qsizetype> cachedEmbeddingCount() override;
    QCoro::Task<Result<QList<Match>>> semanticSearch(QString query, qsizetype limit, float threshold) override;

    bool running = true;
    std::optional<QString> failure;
    QStringList embeddedTexts;
    QHash<Uuid, QByteArray> cache;
    QList<Match> matches;
    QStringList searches; // "query|limit|threshold"
};

VisionAnalysisResult analysisResult(const QString &caption);

class VisionQueueTest : public LibraryManagerTest {
protected:
    VisionQueueTest();
    // Closes the library first, so that no task of the manager outlives the fakes.
    ~VisionQueueTest() override;

    // An asset stored in the open library's database and appended to the manager's list.
    Asset addAsset(const QString &name);
    // Runs the main thread's queued work until nothing is left to run soon.
    void settle();
    // Moves the clock forward in steps of at most a second, settling after each.
    void advance(std::chrono::milliseconds span);
    // Each state change posted for the asset, as "queued", "processing", "completed", "failed: <reason>" or
    // "none".
    QStringList stateHistory(const Uuid &assetID) const;
    QStringList consoleLines();

    ScriptedVisionInference vision{clock};
    FakeEmbeddingSearch embeddings;

private:
    QHash<Uuid, QStringList> m_stateHistory;
    ConsoleCapture m_console;
};

} // namespace tarvel::test
