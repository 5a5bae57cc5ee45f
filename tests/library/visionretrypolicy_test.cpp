/*
 * Checks the three decisions taken after a failed vision analysis: whether to try again, what to
 * blame, and how long to wait. The first two are tables of errors with the expected answer, run
 * through one parameterized test each; the delays are checked directly. The two tables are
 * independent: a time-out is worth retrying and is still blamed on the model if it lasts.
 */
#include "library/visionretrypolicy.h"

#include <gtest/gtest.h>

namespace tarvel::test {
namespace {

using Kind = VisionError::Kind;

// One error and whether another attempt is expected. The error is built either from a kind, a text
// and at times a network code, or by one of the VisionError factories, which the table uses for
// time-outs and for answers with an HTTP status.
struct RetryCase {
    VisionError error;
    bool retried;
};

class RetryDecision : public ::testing::TestWithParam<RetryCase> {};

TEST_P(RetryDecision, passing_failures_are_retried_and_lasting_ones_are_not) {
    // The error's description is printed on a mismatch, since the case's name is only its index.
    EXPECT_EQ(VisionRetryPolicy::isWorthRetrying(GetParam().error), GetParam().retried)
        << GetParam().error.localizedDescription().toStdString();
}

// The kind is weighed before the words: "connection timed out http 500" is not retried as an
// invalid response, while "request Timed Out" is retried as a failed analysis, whatever its
// capitals. Network errors go by their code, so a refused connection is retried and missing
// content is not. Errors of kind other go by their text, where a lost connection passes and a full
// disk lasts. A new kind or phrase needs a row here for each answer it can give.
INSTANTIATE_TEST_SUITE_P(
    Errors, RetryDecision,
    ::testing::Values(
        RetryCase{{Kind::serverStartFailed, QStringLiteral("exit 1")}, true},
        RetryCase{{Kind::serverNotRunning, QStringLiteral("llama-server is not running")}, true},
        RetryCase{VisionError::timedOut(), true},
        RetryCase{{Kind::analysisFailed, QStringLiteral("Connection refused")}, true},
        RetryCase{{Kind::analysisFailed, QStringLiteral("request Timed Out")}, true},
        RetryCase{{Kind::analysisFailed, QStringLiteral("failed after 3 attempts")}, true},
        // A server's answer: its status decides, whatever words its reason or the file's name hold.
        RetryCase{VisionError::answered(503, QStringLiteral("Analysis failed: HTTP 503: Loading model")), true},
        RetryCase{VisionError::answered(500, QStringLiteral("Analysis failed: refused")), true},
        RetryCase{VisionError::answered(400, QStringLiteral("Analysis failed: HTTP 400: bad request")), false},
        RetryCase{VisionError::answered(400, QStringLiteral("Analysis failed: HTTP 400: connection to the image timed out")),
                  false},
        RetryCase{VisionError::answered(404, QStringLiteral("Analysis failed: HTTP 503 mirror: not found")), false},
        RetryCase{{Kind::analysisFailed,
                   QStringLiteral("Analysis failed: “HTTP 500 page.png” is not an image; the vision model reads images only")},
                  false},
        RetryCase{{Kind::invalidResponse, QStringLiteral("connection timed out http 500")}, false},
        RetryCase{{Kind::modelNotFound, QStringLiteral("m")}, false},
        RetryCase{{Kind::downloadFailed, QStringLiteral("connection")}, false},
        RetryCase{{Kind::serverNotFound, {}}, false},
        RetryCase{{Kind::modelNotDownloaded, {}}, false},
        RetryCase{{Kind::network, QStringLiteral("refused"), QNetworkReply::ConnectionRefusedError}, true},
        RetryCase{{Kind::network, QStringLiteral("closed"), QNetworkReply::RemoteHostClosedError}, true},
        RetryCase{{Kind::network, QStringLiteral("slow"), QNetworkReply::TimeoutError}, true},
        RetryCase{{Kind::network, QStringLiteral("no host"), QNetworkReply::HostNotFoundError}, true},
        RetryCase{{Kind::network, QStringLiteral("not found"), QNetworkReply::ContentNotFoundError}, false},
        RetryCase{{Kind::other, QStringLiteral("Could not connect to the server")}, true},
        RetryCase{{Kind::other, QStringLiteral("The network connection was lost.")}, true},
        RetryCase{{Kind::other, QStringLiteral("The request timed out.")}, true},
        RetryCase{{Kind::other, QStringLiteral("Disk full")}, false}),
    [](const ::testing::TestParamInfo<RetryCase> &info) { return std::to_string(info.index); });

// One error and the cause it must be blamed on.
struct CauseCase {
    VisionError error;
    AnalysisFailure::Cause cause;
};

class FailureCause : public ::testing::TestWithParam<CauseCase> {};

// What a lasting failure is blamed on decides when the analysis is tried again by itself: a file that gives
// no picture or that the server refuses waits for the file to change, a model that gave no analysis for
// another model, and a model that never ran for any later try.
TEST_P(FailureCause, a_failure_is_blamed_on_the_file_the_model_or_the_server) {
    EXPECT_EQ(VisionRetryPolicy::causeOf(GetParam().error), GetParam().cause)
        << GetParam().error.localizedDescription().toStdString();
}

// The status of an answer separates file from model: 400 blames the file and 500 the model, though
// both arrive as a failed analysis. An error can also be both retried and blamed, as
// serverStartFailed is: the table above expects a retry, this one the server as the cause.
INSTANTIATE_TEST_SUITE_P(
    Errors, FailureCause,
    ::testing::Values(
        CauseCase{VisionError::unreadableFile(QStringLiteral("“a.png” is not an image")),
                  AnalysisFailure::Cause::file},
        CauseCase{
            VisionError::answered(400, QStringLiteral("Analysis failed: HTTP 400: Failed to load image")),
            AnalysisFailure::Cause::file},
        CauseCase{VisionError::answered(500, QStringLiteral("Analysis failed: HTTP 500: peg-native format")),
                  AnalysisFailure::Cause::model},
        CauseCase{VisionError::timedOut(), AnalysisFailure::Cause::model},
        CauseCase{{Kind::invalidResponse, QStringLiteral("not JSON")}, AnalysisFailure::Cause::model},
        CauseCase{{Kind::serverNotFound, QStringLiteral("not found")}, AnalysisFailure::Cause::server},
        CauseCase{{Kind::serverStartFailed, QStringLiteral("exit 1")}, AnalysisFailure::Cause::server},
        CauseCase{{Kind::modelNotDownloaded, QStringLiteral("No model downloaded")},
                  AnalysisFailure::Cause::server}),
    [](const ::testing::TestParamInfo<CauseCase> &info) { return std::to_string(info.index); });

// Retries are counted from 1, and retry n waits 2 to the power of n seconds: the first 2, the
// fourth 16. Four retries in a row therefore wait 30 seconds in all. Counting from 0 at the caller
// would shift each of these delays by one step.
TEST(VisionRetryPolicy, the_delays_double_from_two_seconds) {
    using std::chrono::seconds;
    EXPECT_EQ(VisionRetryPolicy::delayBeforeRetry(1), seconds(2));
    EXPECT_EQ(VisionRetryPolicy::delayBeforeRetry(2), seconds(4));
    EXPECT_EQ(VisionRetryPolicy::delayBeforeRetry(3), seconds(8));
    EXPECT_EQ(VisionRetryPolicy::delayBeforeRetry(4), seconds(16));
}

} // namespace
} // namespace tarvel::test
