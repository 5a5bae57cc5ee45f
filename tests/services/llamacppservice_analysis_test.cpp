/*
 * Runs image analysis end to end against a fake server process, and checks the answer parser on
 * its own without one. In the end-to-end tests an image file goes into analyzeImage(), the service
 * launches the fake server and sends it the picture, and the world's record of requests and
 * launches shows what arrived. Time passes through world.drive(), which turns the event loop and
 * moves a manual clock. A behaviour has to be set before the first drive, because the server
 * inherits it when it is launched. The parser tests feed fixed bodies straight to the static
 * functions.
 */
#include "platform/consolecapture.h"
#include "services/inferencetestenvironment.h"
#include "services/llamacppservice.h"
#include "support/imagefixtures.h"
#include "support/qtprinters.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace tarvel;
using namespace std::chrono_literals;

namespace {

// Googletest builds a new fixture for each test, so each has its own world and service, and the
// counts of requests and launches can be compared with absolute numbers.
class VisionAnalysisTest : public ::testing::Test {
protected:
    // The member initializers have already built the service when this runs, so the tests rely on
    // it looking for the model files when an analysis starts, not when it is constructed. A failed
    // ASSERT here keeps the test body from running.
    void SetUp() override {
        world.placeSmallVisionModel();
        world.defaults().set(QStringLiteral("llamaCpp.selectedModelId"), QStringLiteral("qwen3-vl-2b-q4"));
        // The size matters to the log line checked later, where 1920×1080 becomes 1080×607.
        ASSERT_TRUE(test::writeBytes(image, test::encoded(test::busyImage(QSize(1920, 1080)), "PNG")));
    }

    // Counts only entries whose method and path both match, by adding the comparison as 0 or 1, so
    // requests to other paths do not disturb the number.
    int chatRequests() const {
        int count = 0;
        for (const auto &[path, body] : world.requests())
            count += path == QLatin1String("POST /v1/chat/completions");
        return count;
    }

    // The order of these members is needed: the initializers of image and service both use world,
    // so it must be built first. Destruction runs in reverse, so the service is gone before the
    // world's folders are.
    test::InferenceTestEnvironment world;
    QString image = world.path(QStringLiteral("screen.png"));
    std::unique_ptr<LlamaCppService> service = std::make_unique<LlamaCppService>(world.environment());
};

// Follows one picture the whole way: the decoded answer, the log lines about the reduction, then
// the exact JSON body the server received.
TEST_F(VisionAnalysisTest, a_screenshot_is_reduced_sent_and_its_answer_decoded) {
    ConsoleCapture console;
    const Result<VisionAnalysisResult> result = world.drive(service->analyzeImage(image)).result;
    ASSERT_TRUE(result.ok()) << result.error().toStdString();
    EXPECT_EQ(result->screenType, QStringLiteral("Dashboard"));
    EXPECT_EQ(result->contentSubtype, std::nullopt);
    EXPECT_EQ(result->componentsCore, (QStringList{"Chart", "Table"}));
    EXPECT_GE(result->processingTimeSeconds, 2.0); // includes the start's first pause
    // The longer side is brought to 1080, a factor of 0.5625. The other side would be 1080 ×
    // 0.5625 = 607.5 and is cut to 607, not rounded up.
    EXPECT_TRUE(
        console.contains(QStringLiteral("   📐 Optimize: 1920×1080 → 1080×607 [LANDSCAPE] src:no-crop")));
    EXPECT_TRUE(console.contains(QStringLiteral("   Model: Qwen - Small")));
    EXPECT_TRUE(console.contains(QStringLiteral("   Template: chatml")));

    // The loop below keeps the last matching body; a count of exactly one makes that the body of
    // this analysis.
    ASSERT_EQ(chatRequests(), 1);
    QByteArray sent;
    for (const auto &[path, body] : world.requests())
        if (path == QLatin1String("POST /v1/chat/completions"))
            sent = body;
    // A body that is not JSON gives an empty object here, so the checks below fail instead of
    // crashing.
    const QJsonObject body = QJsonDocument::fromJson(sent).object();
    // keys() returns the names sorted, hence the alphabetical list. Comparing the whole list also
    // catches a field that was added by mistake.
    EXPECT_EQ(body.keys(), (QStringList{"max_tokens", "messages", "model", "temperature"}));
    EXPECT_EQ(body.value("model").toString(), QStringLiteral("gpt-4-vision-preview"));
    EXPECT_EQ(body.value("max_tokens").toInt(), 1024);
    EXPECT_DOUBLE_EQ(body.value("temperature").toDouble(), 0.1);
    const QJsonArray messages = body.value("messages").toArray();
    // Stops the test before the indexing below if a message is missing: the system prompt comes
    // first, then the user's message with the picture and the text.
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[0].toObject().value("content").toString(), LlamaCppService::analysisSystemPrompt());
    const QJsonArray parts = messages[1].toObject().value("content").toArray();
    ASSERT_EQ(parts.size(), 2);
    const QString url = parts[0].toObject().value("image_url").toObject().value("url").toString();
    // A JPEG begins with the bytes FF D8 FF, which base64 writes as "/9j/". The file on disk is a
    // PNG, so this shows that the picture was really converted and not just labelled as a JPEG.
    EXPECT_TRUE(url.startsWith(QStringLiteral("data:image/jpeg;base64,/9j/"))) << url.left(40).toStdString();
    EXPECT_EQ(parts[1].toObject().value("text").toString(), LlamaCppService::analysisPrompt());
    // Pins the prompt's length in UTF-8 bytes, so an edit that changes the length fails here and
    // has to be made on purpose.
    EXPECT_EQ(LlamaCppService::analysisPrompt().toUtf8().size(), 1468);
}

// A phone screenshot of flat colours is a few kilobytes of PNG; its top, enlarged to 1080 x 700 for the
// model, is a bigger JPEG, and the log says so rather than calling it smaller.
TEST_F(VisionAnalysisTest, an_image_that_grows_for_the_model_is_logged_as_larger) {
    const QString flat = world.path(QStringLiteral("flat.png"));
    ASSERT_TRUE(test::writeBytes(flat, test::encoded(test::flatImage(QSize(390, 844), Qt::darkCyan), "PNG")));
    // The size on disk is the base of both the kilobytes and the ratio expected below.
    const qint64 fileSize = QFileInfo(flat).size();
    ConsoleCapture console;
    const Result<VisionAnalysisResult> result = world.drive(service->analyzeImage(flat)).result;
    ASSERT_TRUE(result.ok()) << result.error().toStdString();

    const QStringList sizes = console.lines().filter(QStringLiteral("   Size: "));
    ASSERT_EQ(sizes.size(), 1);
    // Takes the second word from the end, the number before the unit. Text that is not a number
    // gives 0, which the next check rejects.
    const qint64 sentSize = sizes[0].section(u' ', -2, -2).toLongLong();
    // Makes sure the picture really grew; otherwise the wording "larger" would not be what is
    // under test.
    ASSERT_GT(sentSize, fileSize);
    // Kilobytes are cut to whole numbers, but the ratio comes from the bytes. For example, 2560
    // and 10496 bytes read "2KB → 10KB (4.1x larger)", where dividing the shown kilobytes would
    // give 5.0.
    const QString expected = QStringLiteral("   Optimized: %1KB → %2KB (%3x larger)")
                                 .arg(fileSize / 1024)
                                 .arg(sentSize / 1024)
                                 .arg(QString::asprintf("%.1f", double(sentSize) / double(fileSize)));
    // Comparing with a list of one also rules out a second such line.
    EXPECT_EQ(console.lines().filter(QStringLiteral("   Optimized: ")), QStringList{expected});
}

// One kind of failure and what it must lead to: the number of chat requests including the first,
// the whole error text, and whether the diagnostics line is logged.
struct RetryCase {
    const char *behaviour;
    int requests;
    const char *error;
    bool diagnostics;
};

// The base fixture is already a googletest Test, so only the parameter interface is added to it.
class VisionAnalysisRetryTest : public VisionAnalysisTest, public ::testing::WithParamInterface<RetryCase> {};

TEST_P(VisionAnalysisRetryTest, failures_are_retried_as_their_kind_asks) {
    const RetryCase &retry = GetParam();
    // Set before the drive below, whose analysis launches the server that inherits it.
    world.setBehaviour(QString::fromLatin1(retry.behaviour));
    ConsoleCapture console;
    const Result<VisionAnalysisResult> result = world.drive(service->analyzeImage(image), 40ms).result;
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), QString::fromUtf8(retry.error));
    EXPECT_EQ(chatRequests(), retry.requests);
    // Compares two truth values, so a row without diagnostics also fails if the line does appear.
    EXPECT_EQ(!console.lines().filter(QStringLiteral("🧪 Analysis failed after retries")).isEmpty(),
              retry.diagnostics);
}

// Rows with 3 requests use up the attempts and end with diagnostics; rows with 1 stop at the first
// answer and log none. "chat-not-json" expects the JSON parser's own message, without the
// "Analysis failed: " prefix the other rows carry.
INSTANTIATE_TEST_SUITE_P(
    Matrix, VisionAnalysisRetryTest,
    ::testing::Values(RetryCase{"chat-500-image", 3, "Analysis failed: Server failed to process image", true},
                      RetryCase{"chat-not-json", 3, "illegal value", true},
                      // An answer with a status ends the analysis at once, with the server's reason.
                      RetryCase{"chat-status=400", 1, "Analysis failed: HTTP 400: refused", false},
                      RetryCase{"chat-status=404", 1, "Analysis failed: HTTP 404: refused", false},
                      RetryCase{"chat-status=503", 1, "Analysis failed: HTTP 503: refused", false},
                      RetryCase{"chat-status=500", 1, "Analysis failed: HTTP 500: refused", false},
                      RetryCase{"chat-unparseable", 1,
                                "Analysis failed: HTTP 500: The model produced output that does not match the "
                                "expected peg-native format",
                                false}));

// A restarted server inherits the same behaviour and dies again on its next request, so no attempt
// can succeed and the whole chain of restarts is seen.
TEST_F(VisionAnalysisTest, a_server_dying_under_the_request_is_restarted_before_each_retry) {
    world.setBehaviour(QStringLiteral("crash-on-request"));
    ConsoleCapture console;
    const Result<VisionAnalysisResult> result = world.drive(service->analyzeImage(image), 40ms).result;
    ASSERT_FALSE(result.ok());
    // The connection dies with the server; the client's retry on a fresh connection is refused.
    EXPECT_TRUE(result.error().contains(QLatin1String("Could not connect")) ||
                result.error().contains(QLatin1String("connection was lost")))
        << result.error().toStdString();
    // One for each attempt: a client retry that is refused a connection reaches no server and so
    // leaves nothing in the record.
    EXPECT_EQ(chatRequests(), 3);
    EXPECT_EQ(
        console.lines().filter(QStringLiteral("🔄 Server appears crashed, restarting before retry...")).size(),
        3);
    EXPECT_EQ(world.launches().size(), 4); // the first start and a restart after each attempt
    EXPECT_FALSE(console.lines().filter(QStringLiteral("🧪 Final retry diagnostics: ")).isEmpty());
    EXPECT_FALSE(console.lines()
                     .filter(QStringLiteral("🧪 Last vision request: file=screen.png,jpegKB="))
                     .isEmpty());
}

// On a busy machine a server takes seconds of real time to load its model or to answer. The time-outs that
// guard those waits run on the test's clock, which stands still meanwhile.
class VisionAnalysisRealTimeTest : public VisionAnalysisTest,
                                   public ::testing::WithParamInterface<const char *> {};

// Each row makes a different wait long in real time: the server's start, or its answer.
TEST_P(VisionAnalysisRealTimeTest, a_server_slow_in_real_time_is_waited_for_not_timed_out) {
    world.setBehaviour(QString::fromLatin1(GetParam()));
    const Result<VisionAnalysisResult> result = world.drive(service->analyzeImage(image)).result;
    ASSERT_TRUE(result.ok()) << result.error().toStdString();
    // A time-out that fired would show up as a second request, or as a second launch below, even
    // if the analysis succeeded in the end.
    EXPECT_EQ(chatRequests(), 1);
    EXPECT_EQ(world.launches().size(), 1);
}

INSTANTIATE_TEST_SUITE_P(BusyMachine, VisionAnalysisRealTimeTest,
                         ::testing::Values("slow-start=2500", "answer-delay=1500"));

// The server refuses a small TIFF with 400 "Failed to load image or audio file" when it is sent as it is:
// it goes as a JPEG, and one request answers it.
TEST_F(VisionAnalysisTest, a_small_image_the_server_cannot_decode_is_sent_as_a_jpeg) {
    const QString tiff = world.path(QStringLiteral("icon.tiff"));
    ASSERT_TRUE(test::writeBytes(tiff, test::encoded(test::busyImage(QSize(150, 150)), "TIFF")));
    ConsoleCapture console;
    const Result<VisionAnalysisResult> result = world.drive(service->analyzeImage(tiff), 40ms).result;
    ASSERT_TRUE(result.ok()) << result.error().toStdString();
    // A single request shows that the conversion came first, not as a second try after a refusal.
    EXPECT_EQ(chatRequests(), 1);
    EXPECT_TRUE(console.contains(QStringLiteral("   MIME: image/jpeg"))) << console.lines().join('\n').toStdString();
}

TEST_F(VisionAnalysisTest, an_unreadable_file_fails_without_a_request) {
    // The path lies in the world's folder, but no test step writes a file there.
    const Result<VisionAnalysisResult> result =
        world.drive(service->analyzeImage(world.path(QStringLiteral("gone.png")))).result;
    EXPECT_EQ(result.error(), QStringLiteral("Analysis failed: Failed to load image"));
    EXPECT_EQ(chatRequests(), 0);
}

// One response body and how it must parse. The struct only borrows its pointers, so the text
// behind them has to live as long as the tests do.
struct ParseCase {
    const char *name;
    const char *body;
    const char *error; // empty: decodes
    bool retried = false;
};

// A complete answer without the optional content_subtype. The variants below are made by replacing
// exact pieces of this text, and replace() does nothing when a piece is not found, so a change of
// spelling or spacing here can quietly turn a broken variant into a valid one.
const char *const analysisObject =
    R"({"platform":"iOS","surface":"Application UI","screen_type":"Settings","color_scheme":"Light",)"
    R"("nav_pattern":"Top Navigation","components_core":[],"components_free":["Toggle list"],"caption":"Settings",)"
    R"("confidence":"high"})";

// Builds the chat reply's shape, choices[0].message.content. The content travels as a JSON string,
// so its quotes and line breaks are escaped and must be decoded a second time by the parser.
QByteArray chatWithContent(const QString &content) {
    const QJsonObject message{{"content", content}};
    return QJsonDocument(QJsonObject{{"choices", QJsonArray{QJsonObject{{"message", message}}}}}).toJson();
}

class AnalysisResponseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(AnalysisResponseTest, answers_parse_as_the_model_wrote_them) {
    const ParseCase &parse = GetParam();
    const LlamaCppService::ParsedResponse parsed =
        LlamaCppService::parseAnalysisResponse(QByteArray(parse.body));
    if (QByteArray(parse.error).isEmpty()) {
        ASSERT_TRUE(parsed.result.ok()) << parsed.result.error().toStdString();
        EXPECT_EQ(parsed.result->screenType, QStringLiteral("Settings"));
        // The parser measures no time; the full analysis above is where a duration appears.
        EXPECT_EQ(parsed.result->processingTimeSeconds, 0.0);
        return;
    }
    ASSERT_FALSE(parsed.result.ok());
    // Only the start is compared, because the decoder's own detail may follow it.
    EXPECT_TRUE(parsed.result.error().startsWith(QString::fromUtf8(parse.error)))
        << parsed.result.error().toStdString();
    // The flag is the opposite of "retried": an error marked as llama.cpp's ends the analysis, any
    // other may be tried again.
    EXPECT_EQ(parsed.isLlamaCppError, !parse.retried);
}

// These arrays stay alive for the whole program because the rows below keep only the pointers from
// constData().
const QByteArray fenced = chatWithContent(QStringLiteral("```json\n%1\n```").arg(analysisObject));
const QByteArray prose =
    chatWithContent(QStringLiteral("Here it is: %1 Hope that helps.").arg(analysisObject));
const QByteArray bare = chatWithContent(QString::fromLatin1(analysisObject));
// The content sits at the root, with no choices around it, and is accepted too.
const QByteArray topLevel =
    QJsonDocument(QJsonObject{{"content", QString::fromLatin1(analysisObject)}}).toJson();
// The last closing brace stands before the first opening one, so there is no object to cut out;
// the text stays whole and fails to decode.
const QByteArray reversed = chatWithContent(QStringLiteral("} nothing {"));
const QByteArray noBrace = chatWithContent(QStringLiteral("no object here"));
// Confidence must be a string, so a number in its place fails the decoding.
const QByteArray numberConfidence =
    chatWithContent(QString::fromLatin1(analysisObject).replace("\"high\"", "0.9"));
// An empty components_core is accepted, a missing one is not.
const QByteArray noCore =
    chatWithContent(QString::fromLatin1(analysisObject).replace("\"components_core\":[],", ""));
// replace() changes every match; the object is flat and has a single opening brace, so the key
// goes in once.
const QByteArray extraKey =
    chatWithContent(QString::fromLatin1(analysisObject).replace("{", "{\"extra\":1,"));
// An explicit null counts the same as leaving the key out.
const QByteArray nullSubtype =
    chatWithContent(QString::fromLatin1(analysisObject).replace("{", "{\"content_subtype\":null,"));

// "array_root" is valid JSON of the wrong shape and is not retried, while "not_json" fails in the
// JSON parser itself and is the one row marked as retried.
INSTANTIATE_TEST_SUITE_P(
    Table, AnalysisResponseTest,
    ::testing::Values(
        ParseCase{"fenced", fenced.constData(), ""}, ParseCase{"prose", prose.constData(), ""},
        ParseCase{"bare", bare.constData(), ""}, ParseCase{"top_level", topLevel.constData(), ""},
        ParseCase{"extra_key", extraKey.constData(), ""},
        ParseCase{"null_subtype", nullSubtype.constData(), ""},
        ParseCase{"reversed", reversed.constData(),
                  "Invalid model response: Failed to decode analysis result: "},
        ParseCase{"no_brace", noBrace.constData(),
                  "Invalid model response: Failed to decode analysis result: "},
        ParseCase{"number_confidence", numberConfidence.constData(),
                  "Invalid model response: Failed to decode analysis result: "},
        ParseCase{"no_core", noCore.constData(),
                  "Invalid model response: Failed to decode analysis result: "},
        ParseCase{"empty_choices", R"({"choices":[]})", "Invalid model response: No content in response"},
        ParseCase{"array_root", "[1,2]", "Invalid model response: Failed to parse response JSON"},
        ParseCase{"not_json", "oops", "illegal value", true}),
    [](const ::testing::TestParamInfo<ParseCase> &info) { return std::string(info.param.name); });

// The cut does not match braces in pairs: everything between the outermost two is kept, " b "
// included. When the closing brace comes first, or there is none, the input comes back unchanged.
TEST(ExtractJsonObjectTest, cuts_from_first_open_to_last_close_brace) {
    EXPECT_EQ(LlamaCppService::extractJSONObject(QStringLiteral("a {x} b {y} c")),
              QStringLiteral("{x} b {y}"));
    EXPECT_EQ(LlamaCppService::extractJSONObject(QStringLiteral("} a {")), QStringLiteral("} a {"));
    EXPECT_EQ(LlamaCppService::extractJSONObject(QStringLiteral("none")), QStringLiteral("none"));
}

} // namespace
