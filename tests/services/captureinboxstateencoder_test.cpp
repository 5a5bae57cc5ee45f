#include "services/captureinboxstateencoder.h"

#include "capturetestsupport.h"

#include <gtest/gtest.h>

using namespace tarvel;
using namespace tarvel::test;

// One encoder follows a state through the changes an inbox makes, and writes what the state's own
// encoding writes after each of them.
TEST(CaptureInboxStateEncoder, writes_the_state_as_its_own_encoding_through_every_change) {
    const QList<std::pair<const char *, std::function<void(CaptureInboxState &)>>> changes{
        {"empty",
         [](CaptureInboxState &) {
         }},
        {"capture queued",
         [](CaptureInboxState &s) {
             s.pending.append(QueuedCapture{capturePayload(QStringLiteral("a")), 0, captureTime(),
                                            std::nullopt, std::nullopt});
         }},
        {"second capture with content apart",
         [](CaptureInboxState &s) {
             WebCapturePayload payload = capturePayload(QStringLiteral("b \"quoted\" é"));
             payload.blobBase64.reset();
             s.pending.append(
                 QueuedCapture{payload, 1, captureTime(), QStringLiteral("failed once"), Uuid::create()});
         }},
        {"first imported",
         [](CaptureInboxState &s) {
             s.pending.removeFirst();
             s.processedIDs.insert(QStringLiteral("a"), captureTime().addSecs(5));
         }},
        {"queued while nothing was imported",
         [](CaptureInboxState &s) {
             s.pending.append(QueuedCapture{capturePayload(QStringLiteral("c")), 0, captureTime(),
                                            std::nullopt, std::nullopt});
         }},
        {"given up",
         [](CaptureInboxState &s) {
             const QueuedCapture given = s.pending.takeFirst();
             s.failed.append(
                 FailedCapture{given.payload, 3, captureTime(), QStringLiteral("no"), given.contentID});
         }},
        {"many imported",
         [](CaptureInboxState &s) {
             for (int i = 0; i < 300; ++i)
                 s.processedIDs.insert(QStringLiteral("id-%1").arg(i), captureTime().addSecs(i));
         }},
        {"one id dropped, same count",
         [](CaptureInboxState &s) {
             s.processedIDs.remove(QStringLiteral("id-7"));
             s.processedIDs.insert(QStringLiteral("id-new"), captureTime());
         }},
        {"ids beyond ASCII",
         [](CaptureInboxState &s) {
             for (const QString &id :
                  {QStringLiteral("été"), QStringLiteral("Zed"), QStringLiteral("\\\"odd\"")})
                 s.processedIDs.insert(id, captureTime());
         }},
        {"an id beyond the surrogates",
         [](CaptureInboxState &s) {
             s.processedIDs.insert(QStringLiteral("pic-\U0001F600"), captureTime());
         }},
        {"that id gone again",
         [](CaptureInboxState &s) {
             s.processedIDs.remove(QStringLiteral("pic-\U0001F600"));
         }},
        {"an import time changed",
         [](CaptureInboxState &s) {
             s.processedIDs[QStringLiteral("a")] = captureTime().addDays(1);
         }},
        {"all emptied",
         [](CaptureInboxState &s) {
             s = CaptureInboxState{};
         }},
    };
    CaptureInboxStateEncoder encoder;
    CaptureInboxState state;
    for (const auto &[name, change] : changes) {
        change(state);
        const QByteArray written = encoder.encode(state);
        EXPECT_EQ(written, state.encode()) << name;
        const Result<CaptureInboxState> read = CaptureInboxState::decode(written);
        ASSERT_TRUE(read.ok()) << name;
        EXPECT_EQ(*read, state) << name;
    }
}
