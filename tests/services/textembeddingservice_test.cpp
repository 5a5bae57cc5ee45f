#include "services/inferencetestenvironment.h"
#include "platform/consolecapture.h"
#include "support/qtprinters.h"
#include "services/textembeddingservice.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtEndian>
#include <gtest/gtest.h>

using namespace tarvel;
using namespace std::chrono_literals;

namespace {

// Lays a vector out as the cache loader reads it: four little-endian bytes per value, whatever the
// machine's own order. Value 1 fills bytes 4 to 7, and 768 values make 3,072 bytes. The buffer may
// start uninitialized because the loop writes every byte.
QByteArray storedBytes(const EmbeddingVector &vector) {
    QByteArray bytes(vector.size() * 4, Qt::Uninitialized);
    for (qsizetype i = 0; i < vector.size(); ++i)
        qToLittleEndian<float>(vector[i], bytes.data() + i * 4);
    return bytes;
}

class TextEmbeddingTest : public ::testing::Test {
protected:
    // The service already exists when a test calls this, so it has to look for the model at the
    // time of a request, not at construction.
    void downloadModel() { world.placeEmbeddingModel(); }

    // Counts the embedding path alone, so that requests to other paths, such as /tokenize, do not
    // blur the number.
    int embeddingRequests() const {
        int count = 0;
        for (const auto &[path, body] : world.requests())
            count += path == QLatin1String("POST /v1/embeddings");
        return count;
    }

    // Declared before the service, which is built from its environment and is destroyed first.
    test::InferenceTestEnvironment world;
    std::unique_ptr<TextEmbeddingService> service =
        std::make_unique<TextEmbeddingService>(world.environment());
};

TEST_F(TextEmbeddingTest, without_a_model_nothing_starts) {
    EXPECT_EQ(world.drive(service->embedText(QStringLiteral("hello"))).error(),
              QStringLiteral("No embedding model is downloaded"));
    EXPECT_TRUE(world.launches().isEmpty());
}

TEST_F(TextEmbeddingTest, the_first_request_starts_the_server_and_later_ones_reuse_it) {
    downloadModel();
    // Sets the leading values of the answer; the rest of the 768 are zero, as the fourth value
    // checked below shows. The vector comes back as the server gave it, not normalised.
    world.setEmbedding(QStringLiteral("0.25,-0.5,1"));
    ConsoleCapture console;
    const Result<EmbeddingVector> first =
        world.drive(service->embedText(QStringLiteral("Checkout / Payments")));
    ASSERT_TRUE(first.ok()) << first.error().toStdString();
    ASSERT_EQ(first->size(), 768);
    EXPECT_EQ(first->mid(0, 4), (EmbeddingVector{0.25f, -0.5f, 1.0f, 0.0f}));
    ASSERT_EQ(world.launches().size(), 1);
    const QString model = world.environment().embeddingModelsDirectory() +
                          QStringLiteral("/embeddinggemma-300m/embeddinggemma-300M-Q8_0.gguf");
    // The batch and micro-batch hold the whole context: an input is embedded in one piece.
    EXPECT_EQ(
        world.launches().first(),
        (QStringList{"--model", model, "--host", "127.0.0.1", "--port",
                     QString::number(service->serverPort()), "--ctx-size", "2048", "--batch-size", "2048",
                     "--ubatch-size", "2048", "--n-gpu-layers", "999", "--threads", "2", "--embedding"}));
    EXPECT_TRUE(
        console.contains(QStringLiteral("✅ Embedding server started on port %1").arg(service->serverPort())));

    EXPECT_TRUE(world.drive(service->embedText(QStringLiteral("second"))).ok());
    EXPECT_EQ(world.launches().size(), 1);
    // Each pass overwrites the body, which leaves that of the latest request.
    QByteArray lastBody;
    for (const auto &[path, body] : world.requests())
        lastBody = body;
    const QJsonObject body = QJsonDocument::fromJson(lastBody).object();
    // The whole object is compared, so an added member fails the test as surely as a missing one.
    EXPECT_EQ(body, (QJsonObject{{"model", "local"}, {"input", "second"}, {"encoding_format", "float"}}));
}

TEST_F(TextEmbeddingTest, a_port_held_by_another_program_is_left_to_it_and_the_request_goes_to_ours) {
    downloadModel();
    // Read before the stranger takes the port, as the service moves to another one during the
    // request.
    const int usualPort = service->serverPort();
    const test::StrangerOnPort stranger(usualPort);
    ASSERT_TRUE(stranger.isListening());
    const Result<EmbeddingVector> embedded = world.drive(service->embedText(QStringLiteral("hello")));
    ASSERT_TRUE(embedded.ok()) << embedded.error().toStdString();
    const QStringList launch = world.launches().last();
    // Without a --port argument, indexOf() gives -1 and the value read is the first argument,
    // which is no port number, so the check still fails.
    EXPECT_EQ(launch.value(launch.indexOf(QStringLiteral("--port")) + 1), QString::number(service->serverPort()));
    EXPECT_NE(service->serverPort(), usualPort);
    EXPECT_EQ(embeddingRequests(), 1);
    EXPECT_EQ(stranger.connections(), 0);
}

TEST_F(TextEmbeddingTest, concurrent_requests_during_start_up_share_one_start) {
    downloadModel();
    world.setBehaviour(QStringLiteral("slow-start=300"));
    // Both calls are made before either is driven, so the second arrives while the slow start is
    // under way. One launch with two embedding requests shows that the start is shared but each
    // text is still sent.
    auto first = service->embedText(QStringLiteral("one"));
    auto second = service->embedText(QStringLiteral("two"));
    EXPECT_TRUE(world.drive(std::move(first)).ok());
    const Result<EmbeddingVector> shared = world.drive(std::move(second));
    EXPECT_TRUE(shared.ok()) << shared.error().toStdString();
    EXPECT_EQ(world.launches().size(), 1);
    EXPECT_EQ(embeddingRequests(), 2);
}

TEST_F(TextEmbeddingTest, an_error_status_fails_with_the_servers_reason_without_stopping_the_server) {
    downloadModel();
    world.setBehaviour(QStringLiteral("embedding-503"));
    EXPECT_EQ(world.drive(service->embedText(QStringLiteral("x"))).error(),
              QStringLiteral("Embedding failed: HTTP 503: busy"));
    // The failed request must leave the server up; only the explicit stop below ends it.
    EXPECT_TRUE(world.drive(service->isServerRunning()));
    world.drive(service->stopServer());
    EXPECT_FALSE(world.drive(service->isServerRunning()));
}

// A long note or a pasted brief is embedded: the server takes inputs up to its context in one piece, and
// what is longer is cut to the context, counted by the server's own tokenizer.
struct LongInputCase {
    const char *name;
    int words;
    // An upper bound where it is not -1: the test accepts a cut up to a tenth shorter.
    qsizetype sentWords; // -1: all of them
    bool cut;
};

class TextEmbeddingLongInputTest : public TextEmbeddingTest,
                                   public ::testing::WithParamInterface<LongInputCase> {};

TEST_P(TextEmbeddingLongInputTest, a_long_text_is_embedded_within_the_models_context) {
    const LongInputCase &input = GetParam();
    downloadModel();
    const QString text = QStringLiteral("note ").repeated(input.words).trimmed();
    ConsoleCapture console;
    const Result<EmbeddingVector> embedded = world.drive(service->embedText(text));
    ASSERT_TRUE(embedded.ok()) << embedded.error().toStdString();
    EXPECT_EQ(embedded->size(), 768);
    QByteArray sent;
    // Takes the embedding request only, since the text may also have gone to the tokenizer.
    for (const auto &[path, body] : world.requests())
        if (path == QLatin1String("POST /v1/embeddings"))
            sent = body;
    const QString sentText = QJsonDocument::fromJson(sent).object().value("input").toString();
    const qsizetype words = sentText.split(QLatin1Char(' '), Qt::SkipEmptyParts).size();
    // A cut need not land exactly on the limit, but must not waste much of it. For 2046 the lower
    // bound is 2046 * 9 / 10 = 1841 in whole numbers, so 1,842 to 2,046 words pass.
    if (input.sentWords < 0)
        EXPECT_EQ(sentText, text);
    else
        EXPECT_TRUE(words <= input.sentWords && words > input.sentWords * 9 / 10) << words << " words sent";
    // The console has to tell of a cut when there was one, and stay silent when the text went out
    // whole.
    EXPECT_EQ(!console.lines().filter(QStringLiteral("✂️ Embedding input cut from ")).isEmpty(),
              input.cut);
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, TextEmbeddingLongInputTest,
    ::testing::Values(LongInputCase{"short", 20, -1, false},
                      // Past the server's default micro-batch of 512 tokens (a 4,000-character note).
                      LongInputCase{"a_long_note", 800, -1, false},
                      // Past the context of 2048 tokens, with the 2 markers the model adds.
                      LongInputCase{"beyond_the_context", 5000, 2046, true}),
    [](const ::testing::TestParamInfo<LongInputCase> &info) { return std::string(info.param.name); });

// A character beyond ASCII may take a token for each of its bytes: a text short in characters but long in
// bytes is counted by the server before it is sent, and cut to the context.
TEST_F(TextEmbeddingTest, a_text_of_multi_byte_characters_is_counted_by_the_server_and_cut_to_the_context) {
    downloadModel();
    const QString text(1000, QChar(0x754C)); // 1,000 characters, 3,000 bytes
    const Result<EmbeddingVector> embedded = world.drive(service->embedText(text));
    ASSERT_TRUE(embedded.ok()) << embedded.error().toStdString();
    bool counted = false;
    QString sentText;
    for (const auto &[path, body] : world.requests()) {
        counted = counted || path == QLatin1String("POST /tokenize");
        if (path == QLatin1String("POST /v1/embeddings"))
            sentText = QJsonDocument::fromJson(body).object().value("input").toString();
    }
    EXPECT_TRUE(counted) << "the server was not asked how many tokens the text takes";
    // The cut takes text off the end only. An empty text would pass here too; the lower bound
    // below rules it out.
    EXPECT_TRUE(text.startsWith(sentText));
    // One token per byte, three bytes per character: 682 characters make 2,046 bytes, and the two
    // markers fill the context of 2,048 exactly. The lower bound is 1843, so the shortest text
    // that passes has 614 characters, 1,844 tokens.
    const qsizetype sentTokens = sentText.toUtf8().size() + 2; // with the 2 markers the model adds
    EXPECT_TRUE(sentTokens <= 2048 && sentTokens > 2048 * 9 / 10) << sentTokens << " tokens sent";
}

TEST_F(TextEmbeddingTest, a_vector_of_another_length_than_the_models_is_an_error) {
    downloadModel();
    world.setBehaviour(QStringLiteral("dimension=384"));
    EXPECT_EQ(
        world.drive(service->embedText(QStringLiteral("checkout"))).error(),
        QStringLiteral("Invalid embedding response: the model gave 384 values where its dimension is 768"));
}

TEST_F(TextEmbeddingTest, semantic_search_ranks_the_cache_against_the_normalised_query) {
    const Uuid a = Uuid::create(), b = Uuid::create(), c = Uuid::create();
    // An empty cache answers at once, without starting anything.
    EXPECT_TRUE(world.drive(service->semanticSearch(QStringLiteral("q"), 10, 0.2f))->isEmpty());
    EXPECT_TRUE(world.launches().isEmpty());

    downloadModel();
    // The query has length 5 and is normalised to 0.6, 0.8. Its product with a is 0.36 + 0.64 = 1,
    // with b 0.6 and with c 0, which falls below the threshold of 0.2. Left as it came, the query
    // would score 5 against a.
    world.setEmbedding(QStringLiteral("3,4"));
    // Pads with zeros to the model's dimension, which leaves the products to the leading values.
    const auto vector = [](std::initializer_list<float> first) {
        EmbeddingVector padded(first);
        padded.resize(768);
        return padded;
    };
    world.drive(service->storeEmbedding(a, vector({0.6f, 0.8f})));
    world.drive(service->storeEmbedding(b, vector({1.0f, 0.0f})));
    world.drive(service->storeEmbedding(c, vector({0.0f, 0.0f, 1.0f})));
    const Result<QList<ScoredAsset>> found =
        world.drive(service->semanticSearch(QStringLiteral("q"), 10, 0.2f));
    ASSERT_TRUE(found.ok()) << found.error().toStdString();
    ASSERT_EQ(found->size(), 2);
    EXPECT_EQ(found->at(0).assetID, a);
    EXPECT_NEAR(found->at(0).score, 1.0f, 1e-6);
    EXPECT_EQ(found->at(1).assetID, b);
    EXPECT_NEAR(found->at(1).score, 0.6f, 1e-6);

    // The asset asked about is not among its own neighbours, though it would score 1. Against b, a
    // scores 0.6 and c scores 0, so a alone remains.
    const QList<ScoredAsset> similar = world.drive(service->similarAssets(b, 5, 0.2f));
    ASSERT_EQ(similar.size(), 1);
    EXPECT_EQ(similar.first().assetID, a);
}

TEST_F(TextEmbeddingTest, loading_keeps_only_vectors_of_the_model_dimension_and_names_the_others) {
    ConsoleCapture console;
    const EmbeddingVector full(768, 0.5f);
    const Uuid cut = Uuid::create(), empty = Uuid::create();
    // A full vector takes 768 * 4 = 3,072 bytes. The one of 3,071 is a single byte short and is
    // left out whole rather than padded, as is the empty one. The identifiers left out come back
    // in the order given, so that the caller can deal with those assets.
    const QList<Uuid> leftOut = world.drive(service->loadEmbeddingCache(
        {{Uuid::create(), storedBytes(full)}, {cut, QByteArray(3071, '\0')}, {empty, QByteArray()}}));
    EXPECT_EQ(leftOut, (QList<Uuid>{cut, empty}));
    EXPECT_TRUE(console.contains(QStringLiteral("📊 Loaded 1 text embeddings into cache")));
    EXPECT_EQ(world.drive(service->cachedEmbeddingCount()), 1);
    world.drive(service->clearEmbeddingCache());
    EXPECT_EQ(world.drive(service->cachedEmbeddingCount()), 0);
}

struct EmbeddingParseCase {
    const char *name;
    const char *body;
    const char *error; // empty: parses
};

class EmbeddingResponseTest : public ::testing::TestWithParam<EmbeddingParseCase> {};

TEST_P(EmbeddingResponseTest, answers_parse_strictly) {
    // The table's vectors of two and of zero values parse, so the check against the model's 768 is
    // not made here but shows in embedText()'s result.
    const TextEmbeddingService::ParsedEmbedding parsed =
        TextEmbeddingService::parseEmbeddingResponse(GetParam().body);
    if (QByteArray(GetParam().error).isEmpty())
        EXPECT_TRUE(parsed.result.ok()) << parsed.result.error().toStdString();
    else
        EXPECT_EQ(parsed.result.error(), QString::fromLatin1(GetParam().error));
}

// A missing or empty data list, an entry without a vector and values that are not numbers all give
// the same message.
INSTANTIATE_TEST_SUITE_P(
    Table, EmbeddingResponseTest,
    ::testing::Values(EmbeddingParseCase{"first_of_two",
                                         R"({"data":[{"embedding":[1,2]},{"embedding":[3]}]})", ""},
                      EmbeddingParseCase{"empty_vector", R"({"data":[{"embedding":[]}]})", ""},
                      EmbeddingParseCase{"no_data", R"({"x":1})",
                                         "Invalid embedding response: Could not parse embedding response"},
                      EmbeddingParseCase{"empty_data", R"({"data":[]})",
                                         "Invalid embedding response: Could not parse embedding response"},
                      EmbeddingParseCase{"no_embedding", R"({"data":[{}]})",
                                         "Invalid embedding response: Could not parse embedding response"},
                      EmbeddingParseCase{"text_values", R"({"data":[{"embedding":["a"]}]})",
                                         "Invalid embedding response: Could not parse embedding response"}),
    [](const ::testing::TestParamInfo<EmbeddingParseCase> &info) { return std::string(info.param.name); });

} // namespace
