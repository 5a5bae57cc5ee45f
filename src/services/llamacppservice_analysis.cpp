/*
 * Sends an image with a prompt to the local llama-server and turns the chat reply into an analysis
 * or into plain answer text. Both routes share the image preparation, the request body and the
 * token that a shutdown cancels, and both first make sure a healthy server runs. The analysis
 * tries up to three times and restarts a server that seems dead, while the prompt route sends once
 * and reports whatever came back. Cancellation leaves as a thrown CancellationError, and other
 * failures are returned as results.
 */
#include "services/llamacppservice.h"

#include "media/imagedecoder.h"
#include "platform/cancellationerror.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "services/loopbackhttp.h"
#include "services/visionanalysiscoding.h"
#include "services/visionimagepreparation.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStringDecoder>

namespace tarvel {

namespace {

using namespace std::chrono_literals;

// The progress texts below spell out "/3", so they must change together with this number.
constexpr int attempts = 3;
// For the check before an analysis or a prompt; the next one is for the probe between attempts.
constexpr std::chrono::milliseconds startHealthTimeout = 5s;
constexpr std::chrono::milliseconds retryHealthTimeout = 5s;
// llama-server answers a chat request in one piece once the model is done, so the longest it may stay
// silent bounds the whole exchange.
constexpr std::chrono::milliseconds analysisRequestTimeout = 45s;
// The pauses between attempts differ by cause: the longest follows an image the server failed to
// process, the shortest a restart, which has already taken its own time.
constexpr std::chrono::milliseconds afterImageFailurePause = 2s;
constexpr std::chrono::milliseconds afterCrashRestartPause = 500ms;
constexpr std::chrono::milliseconds afterOtherFailurePause = 1s;
constexpr int rawResponsePreviewLength = 500;

// Strict decoding: one invalid sequence gives nothing rather than text with replacement
// characters. The callers then skip the preview or print "nil".
std::optional<QString> decodedUtf8(const QByteArray &bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8);
    // decode() returns a lazy object and the assignment to a QString does the conversion, so
    // hasError() means something only after this line.
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// An image file as it is sent, and the file's own size.
struct VisionImageFile {
    PreparedVisionImage prepared;
    // The size on disk before the preparation, kept only for the comparison that is printed.
    qsizetype fileSize = 0;
};

// The image at `filePath`, prepared as the model reads it best. Fails, with the sentence the user reads,
// for a file that cannot be read or holds no image the library reads (a video, a text): the model could make
// nothing of its bytes.
Result<VisionImageFile> readVisionImage(const QString &filePath) {
    QFile file(filePath);
    // Tried before the probe, so that a missing or locked file is reported as a loading failure
    // and not as something that is no image.
    if (!file.open(QIODevice::ReadOnly))
        return LlamaCppError::fail<VisionImageFile>(LlamaCppError::Kind::analysisFailed,
                                                    QStringLiteral("Failed to load image"));
    // Probed before the contents are read, so a large video is refused without being loaded into
    // memory.
    if (!ImageDecoder::probe(filePath))
        return LlamaCppError::fail<VisionImageFile>(
            LlamaCppError::Kind::analysisFailed,
            QStringLiteral("“%1” is not an image; the vision model reads images only")
                .arg(QFileInfo(filePath).fileName()));
    const QByteArray fileBytes = file.readAll();
    // A header that promises a picture its data does not hold (a download cut short) is the file's fault:
    // sent as it was, the model could make nothing of it.
    const std::optional<PreparedVisionImage> prepared = prepareVisionImage(fileBytes, filePath);
    if (!prepared)
        return LlamaCppError::fail<VisionImageFile>(
            LlamaCppError::Kind::analysisFailed,
            QStringLiteral("“%1” is damaged or cut short; its picture cannot be read")
                .arg(QFileInfo(filePath).fileName()));
    return VisionImageFile{*prepared, fileBytes.size()};
}

// How the prepared image compares with the file: "3.2x smaller", or "2.4x larger" for a small,
// well-compressed file whose enlarged JPEG outweighs it.
QString sizeChange(qsizetype fileSize, qsizetype preparedSize) {
    // A file of 100 KB prepared to 240 KB gives "2.4x larger"; one of 320 KB prepared to 100 KB
    // gives "3.2x smaller". Equal sizes read "1.0x smaller".
    if (preparedSize > fileSize)
        return QString::asprintf("%.1fx larger", double(preparedSize) / double(fileSize));
    return QString::asprintf("%.1fx smaller", double(fileSize) / double(preparedSize));
}

// Failures that look like a server that died under the request: restart it before the next attempt.
bool looksLikeCrash(const QString &description) {
    // Matches parts of the error text, with upper and lower case distinguished. A failure worded
    // otherwise is retried after a pause, and the server is then restarted only if the next probe
    // fails.
    return description.contains(QLatin1String("connection was lost")) ||
           description.contains(QLatin1String("Could not connect")) ||
           description.contains(QLatin1String("Connection reset"));
}

} // namespace

// Sent with playground prompts too, since makeAnalysisRequestBody() puts it into each request.
const QString &LlamaCppService::analysisSystemPrompt() {
    static const QString prompt = QStringLiteral("Return valid JSON only. No markdown, no explanations. One "
                                                 "value per enum field. No newlines in strings.");
    return prompt;
}

const QString &LlamaCppService::analysisPrompt() {
    // Decoded from UTF-8 because the text contains characters outside ASCII. The answer goes to
    // decodeVisionAnalysisResult(), so the keys and the allowed values named here have to agree
    // with what that function accepts.
    static const QString prompt = QString::fromUtf8(
        R"prompt(Analyze this image. Return valid JSON only. No markdown, no explanations. One value per enum field. No newlines in strings.

{
  "platform": "iOS|Android|Web|Desktop|Unknown",
  "surface": "Application UI|Website UI|Unknown",
  "screen_type": "Landing / Marketing|Home / Overview|Dashboard|Analytics / Reporting|Search / Browse|List / Directory|Detail|Creation / Editor|Forms / Input|Checkout / Payments|Commerce / Catalog|Messaging|Social|Calendar / Scheduling|Files / Media|Settings|Account / Billing|Admin / Management|Security / Access|Support / Help|Notifications|Collaboration|Developer / Integrations|System / Utility|Illustration / Artwork|Photography|Other",
  "content_subtype": "≤48 chars, specific label like 'Email campaign analytics' or 'Retro halftone texture pack'. null if screen_type is clear enough.",
  "color_scheme": "Light|Dark|Mixed|Unknown",
  "nav_pattern": "Top Navigation|Bottom Tab Bar|Sidebar|Drawer|Split View|None|Unknown",
  "components_core": ["3-6 max from: Table, Chart, Form, List, Grid, Cards, Modal, Sidebar, Tabs, Search Bar, Filters, Button, Stepper, Calendar, Map. [] if none."],
  "components_free": ["2-8 phrases ≤5 words: notable UI patterns not in components_core"],
  "caption": "≤160 chars, browse-friendly description",
  "confidence": "high|medium|low"
}

surface must be exactly one of: Application UI, Website UI, Unknown. No other values. Use Unknown for non-UI images like illustrations, photos, or textures.)prompt");
    return prompt;
}

// Builds one system message and one user message whose content holds the image first and the
// prompt second. The image travels inside the JSON as a data URL, "data:image/jpeg;base64,"
// followed by the bytes, so no file path reaches the server. The low temperature keeps answers to
// the same image close to each other, and the token limit caps the answer: an object cut off there
// lacks its closing brace and fails to decode.
QJsonObject LlamaCppService::makeAnalysisRequestBody(const QString &prompt, const QString &base64Image,
                                                     const QString &mimeType) {
    const QJsonObject imagePart{
        {QStringLiteral("type"), QStringLiteral("image_url")},
        {QStringLiteral("image_url"),
         QJsonObject{{QStringLiteral("url"),
                      QStringLiteral("data:") + mimeType + QStringLiteral(";base64,") + base64Image}}},
    };
    const QJsonObject textPart{{QStringLiteral("type"), QStringLiteral("text")},
                               {QStringLiteral("text"), prompt}};
    const QJsonArray messages{
        QJsonObject{{QStringLiteral("role"), QStringLiteral("system")},
                    {QStringLiteral("content"), analysisSystemPrompt()}},
        QJsonObject{{QStringLiteral("role"), QStringLiteral("user")},
                    {QStringLiteral("content"), QJsonArray{imagePart, textPart}}},
    };
    // The server answers with its loaded model whatever the name; the name only keeps clients of the
    // usual chat format content.
    return QJsonObject{
        {QStringLiteral("model"), QStringLiteral("gpt-4-vision-preview")},
        {QStringLiteral("messages"), messages},
        {QStringLiteral("max_tokens"), 1024},
        {QStringLiteral("temperature"), 0.1},
    };
}

// Strips the prose or code fence a model may put around its answer. In `Sure: {"a":1} done` the
// braces are at 6 and 12, so 7 characters are taken from position 6. Two separate objects come
// back as one span with the text between them.
QString LlamaCppService::extractJSONObject(const QString &text) {
    const qsizetype first = text.indexOf(QLatin1Char('{'));
    const qsizetype last = text.lastIndexOf(QLatin1Char('}'));
    // Also covers a missing closing brace, where the last index is -1, and a closing brace that
    // only precedes the first opening one. The whole text is then left for the decoder to reject.
    if (first < 0 || last < first)
        return text;
    return text.mid(first, last - first + 1);
}

std::optional<QString> LlamaCppService::answerText(const QJsonObject &reply) {
    const QJsonArray choices = reply.value(QStringLiteral("choices")).toArray();
    // Only the first choice is looked at. When its content is null or no string, the search goes
    // on to the top-level field instead of failing here.
    if (!choices.isEmpty()) {
        const QJsonValue message = choices.first().toObject().value(QStringLiteral("message"));
        const QJsonValue text = message.toObject().value(QStringLiteral("content"));
        if (message.isObject() && text.isString())
            return text.toString();
    }
    // An empty string still counts as an answer; only a missing field or one of another type gives
    // nothing.
    if (reply.value(QStringLiteral("content")).isString())
        return reply.value(QStringLiteral("content")).toString();
    return std::nullopt;
}

// Works inwards in three steps: the body as JSON, the answer text within the reply, and the JSON
// object within that text. Where it fails decides what analyzeNow() does, as only a failure of the
// first step leads to another attempt.
LlamaCppService::ParsedResponse LlamaCppService::parseAnalysisResponse(const QByteArray &body) {
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    // The only outcome marked false: a body that is no JSON points to a broken exchange rather
    // than to a poor answer by the model.
    if (parseError.error != QJsonParseError::NoError)
        return ParsedResponse{Result<VisionAnalysisResult>::failure(parseError.errorString()), false};
    // The body was valid JSON, such as an array, but no chat reply.
    if (!document.isObject())
        return ParsedResponse{LlamaCppError::fail<VisionAnalysisResult>(
            LlamaCppError::Kind::invalidResponse, QStringLiteral("Failed to parse response JSON"))};
    const QJsonObject root = document.object();

    const std::optional<QString> content = answerText(root);
    if (!content)
        return ParsedResponse{LlamaCppError::fail<VisionAnalysisResult>(
            LlamaCppError::Kind::invalidResponse, QStringLiteral("No content in response"))};

    const Result<VisionAnalysisResult> decoded =
        decodeVisionAnalysisResult(extractJSONObject(*content).toUtf8());
    // The decoder's own reason is kept behind the prefix, so the caller can see which part of the
    // answer was refused.
    if (!decoded)
        return ParsedResponse{LlamaCppError::fail<VisionAnalysisResult>(
            LlamaCppError::Kind::invalidResponse,
            QStringLiteral("Failed to decode analysis result: ") + decoded.error())};
    return ParsedResponse{decoded};
}

void LlamaCppService::noteVisionRequest(const QString &fileName, qsizetype preparedSize,
                                        qsizetype base64Length) {
    // Replaces the note of the previous request; handleServerExit() prints it when the server ends
    // unexpectedly. Kilobytes are rounded down, so 2000 bytes show as 1.
    m_lastVisionRequestContext = QStringLiteral("file=%1,jpegKB=%2,base64=%3,profile=%4")
                                     .arg(fileName)
                                     .arg(preparedSize / 1024)
                                     .arg(base64Length)
                                     .arg(rawValue(m_launchProfile));
}

// Checks the server, the selected model and the file in that order, builds the request once and
// then sends it in a loop. Each reply either ends the analysis or leaves a reason in `lastError`
// and goes round again. The method gives up the actor at each co_await, so a stop or a shutdown
// can come in between.
QCoro::Task<LlamaCppService::Analysis> LlamaCppService::analyzeNow(QString filePath,
                                                                   CancellationToken callerToken) {
    // Must live until the method ends: `token` below is a reference obtained from it.
    const LlamaServerSupervisor::RequestToken request = m_server.requestToken(callerToken, m_actor.context());
    const CancellationToken &token = request.token();
    Clock &clock = *m_environment.clock;
    // Taken before the health check, so the reported processing time includes a server start, the
    // image preparation and failed attempts.
    const QDateTime startTime = clock.now();
    const QString reason = QStringLiteral("analyze-start");
    const VoidResult healthy = co_await ensureHealthyNow(reason, startHealthTimeout, token);
    if (!healthy)
        co_return Result<VisionAnalysisResult>::failure(healthy.error());
    const std::optional<VisionModel> model = storedSelectedModel();
    if (!model)
        co_return LlamaCppError::fail<VisionAnalysisResult>(LlamaCppError::Kind::modelNotDownloaded);

    const Result<VisionImageFile> image = readVisionImage(filePath);
    // Returned with the unreadable mark, which lets the caller tell a bad file from a failing
    // server.
    if (!image)
        co_return Analysis::unreadableFile(image.error());
    // Refers into `image`, which stays in the coroutine's frame across the waits below.
    const PreparedVisionImage &prepared = image->prepared;
    const QByteArray base64 = prepared.bytes.toBase64();
    const qsizetype preparedSize = prepared.bytes.size();
    const QString fileName = QFileInfo(filePath).fileName();
    if (prepared.optimized)
        Console::print(QStringLiteral("   Optimized: %1KB → %2KB (%3)")
                           .arg(image->fileSize / 1024)
                           .arg(preparedSize / 1024)
                           .arg(sizeChange(image->fileSize, preparedSize)));
    Console::print(QStringLiteral("🖼️ Image analysis:"));
    Console::print(QStringLiteral("   File: ") + fileName);
    Console::print(QStringLiteral("   Size: %1 bytes").arg(preparedSize));
    Console::print(QStringLiteral("   MIME: image/jpeg"));
    Console::print(QStringLiteral("   Base64 length: %1").arg(base64.size()));
    Console::print(QStringLiteral("   Model: ") + model->name);
    Console::print(QStringLiteral("   Template: ") + VisionModel::templateName(model->promptTemplate));
    // Noted before anything is sent, so a crash during the first attempt can already name this
    // file.
    noteVisionRequest(fileName, preparedSize, base64.size());
    // Serialised once, as the retries send the same bytes.
    const QByteArray body =
        QJsonDocument(makeAnalysisRequestBody(analysisPrompt(), QString::fromLatin1(base64),
                                              QStringLiteral("image/jpeg")))
            .toJson(QJsonDocument::Compact);
    Console::print(QStringLiteral("   Using /v1/chat/completions endpoint"));
    // The port is read only after the health check, because a start may have moved the server to a
    // free port.
    const QUrl endpoint = LoopbackHttp::url(serverPort(), QStringLiteral("/v1/chat/completions"));

    QString lastError;
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        // Ends the analysis by an exception, not by a failed result, before another attempt is
        // begun.
        token.throwIfCancelled();
        // The first attempt needs no probe, as ensureHealthyNow() has just vouched for the server.
        if (attempt > 1) {
            const bool serverHealthy = co_await probeHealth(retryHealthTimeout);
            if (!serverHealthy) {
                Console::print(
                    QStringLiteral("⚠️ Attempt %1/3: Server unhealthy, restarting...").arg(attempt));
                // A server that hangs still has a running process, so it is stopped before a new
                // one is started.
                co_await stopNow();
                const VoidResult restarted = co_await startNow(token);
                // A server that cannot be started again ends the analysis at once, whatever
                // attempts are left.
                if (!restarted)
                    co_return Result<VisionAnalysisResult>::failure(restarted.error());
            }
        }

        const HttpReply reply =
            co_await LoopbackHttp::postJson(endpoint, body, clock, analysisRequestTimeout, token);
        // A request that a quit cut short is not retried: the server went because we stopped it.
        if (reply.cancelled || m_server.isShuttingDown())
            throw CancellationError();
        QString retryDescription; // a transport failure, or a 2xx body that is no JSON
        // No status means no HTTP answer arrived at all, so the transport's error text is the
        // reason.
        if (!reply.status) {
            retryDescription = reply.errorText;
        } else if (reply.isSuccess()) {
            const double elapsed = double(startTime.msecsTo(clock.now())) / 1000.0;
            // Only the first 500 characters are printed, and a body that is not valid UTF-8 is
            // passed over.
            if (const std::optional<QString> text = decodedUtf8(reply.body))
                Console::print(QStringLiteral("📝 Raw response: ") + text->left(rawResponsePreviewLength) +
                               QStringLiteral("..."));
            Console::print(QStringLiteral("⏱️ Processing time: ") + QString::asprintf("%.1f", elapsed) +
                           QLatin1Char('s'));
            ParsedResponse parsed = parseAnalysisResponse(reply.body);
            if (parsed.result) {
                // The model cannot know its own duration, so it is filled in here.
                parsed.result->processingTimeSeconds = elapsed;
                co_return parsed.result;
            }
            // The server answered properly but the model's text was unusable. That is returned as
            // it is, without another attempt.
            if (parsed.isLlamaCppError)
                co_return parsed.result;
            retryDescription = parsed.result.error();
        } else {
            const QString text = decodedUtf8(reply.body).value_or(QStringLiteral("nil"));
            // The one HTTP error that is tried again. The server did answer, so it is not
            // restarted here; the next attempt probes it first.
            if (*reply.status == 500 && text.contains(QLatin1String("failed to process image"))) {
                Console::print(
                    QStringLiteral("⚠️ Attempt %1/3: Server failed to process image").arg(attempt));
                Console::print(QStringLiteral("   Image size: %1KB, base64: %2 chars")
                                   .arg(preparedSize / 1024)
                                   .arg(base64.size()));
                // Stored as the full sentence, "Analysis failed: Server failed to process image",
                // since `lastError` is returned without further wording.
                lastError = LlamaCppError{LlamaCppError::Kind::analysisFailed,
                                          QStringLiteral("Server failed to process image")}
                                .message();
                co_await clock.sleep(afterImageFailurePause, token);
                // Skips the handling below, which is for transport failures and bodies that are no
                // JSON.
                continue;
            }
            Console::print(QStringLiteral("❌ HTTP error response: ") + text);
            // Other error answers end the analysis, and the status goes along so that the caller
            // can decide about a later try.
            co_return Analysis(LlamaCppError::fail<VisionAnalysisResult>(LlamaCppError::Kind::analysisFailed,
                                                                         reply.statusDescription()),
                               reply.status);
        }

        lastError = retryDescription;
        Console::print(QStringLiteral("⚠️ Attempt %1/3: ").arg(attempt) + retryDescription);
        if (looksLikeCrash(retryDescription)) {
            Console::print(QStringLiteral("🔄 Server appears crashed, restarting before retry..."));
            // Printed before the stop and the restart, while the summary still describes the
            // server that failed.
            if (attempt == attempts)
                printDiagnostics(QStringLiteral("Final retry diagnostics"));
            co_await stopNow();
            // The launch profile may be smaller now, if the kill behind this failure set off the
            // crash-loop guard.
            const VoidResult restarted = co_await startNow(token);
            if (!restarted)
                co_return Result<VisionAnalysisResult>::failure(restarted.error());
            co_await clock.sleep(afterCrashRestartPause, token);
        } else {
            co_await clock.sleep(afterOtherFailurePause, token);
        }
    }
    // Reached only when the last attempt also failed in a way that allows a retry; `lastError`
    // then holds that attempt's reason, not the first one's.
    printDiagnostics(QStringLiteral("Analysis failed after retries"));
    co_return Result<VisionAnalysisResult>::failure(lastError);
}

// One attempt without restarts: a transport failure is returned in its own words, so the
// playground shows what this very prompt led to.
QCoro::Task<Result<QString>> LlamaCppService::runPromptNow(QString prompt, QString filePath,
                                                           CancellationToken callerToken) {
    const LlamaServerSupervisor::RequestToken request = m_server.requestToken(callerToken, m_actor.context());
    const CancellationToken &token = request.token();
    // Before the server starts: a file the model cannot read needs no model loaded to be refused.
    const Result<VisionImageFile> image = readVisionImage(filePath);
    if (!image)
        co_return Result<QString>::failure(image.error());
    const VoidResult healthy = co_await ensureHealthyNow(QStringLiteral("prompt-start"), startHealthTimeout, token);
    if (!healthy)
        co_return Result<QString>::failure(healthy.error());
    const QByteArray base64 = image->prepared.bytes.toBase64();
    // A prompt that brings the server down is what its crash report must name.
    noteVisionRequest(QFileInfo(filePath).fileName(), image->prepared.bytes.size(), base64.size());
    const QByteArray body =
        QJsonDocument(makeAnalysisRequestBody(prompt, QString::fromLatin1(base64), QStringLiteral("image/jpeg")))
            .toJson(QJsonDocument::Compact);
    const QUrl endpoint = LoopbackHttp::url(serverPort(), QStringLiteral("/v1/chat/completions"));
    const HttpReply reply =
        co_await LoopbackHttp::postJson(endpoint, body, *m_environment.clock, analysisRequestTimeout, token);
    // Looked at before the status, because a cancelled exchange may have none and would otherwise
    // be returned as an ordinary failure.
    if (reply.cancelled || m_server.isShuttingDown())
        throw CancellationError();
    if (!reply.status)
        co_return Result<QString>::failure(reply.errorText);
    if (!reply.isSuccess())
        co_return LlamaCppError::fail<QString>(LlamaCppError::Kind::analysisFailed, reply.statusDescription());
    // A body that is no JSON gives a document that is no object, so it ends in the same "No
    // content in response" as a reply without an answer.
    const QJsonDocument document = QJsonDocument::fromJson(reply.body);
    const std::optional<QString> answer = document.isObject() ? answerText(document.object()) : std::nullopt;
    if (!answer)
        co_return LlamaCppError::fail<QString>(LlamaCppError::Kind::invalidResponse,
                                               QStringLiteral("No content in response"));
    // Returned without extractJSONObject(), as a free prompt need not ask for JSON.
    co_return *answer;
}

} // namespace tarvel
