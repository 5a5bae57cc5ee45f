/*
 * Checks that the incremental encoder's bytes equal those of the state's own encoding, whatever
 * has changed since its last call. A table of named changes is applied in order to one state,
 * which one encoder writes after every step. The changes build on each other, so a step that takes
 * a capture by its position depends on the steps before it. Each text is also decoded and compared
 * with the state, so a mistake common to both encodings would show if it lost or altered a value.
 */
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
        {"second capture with large content and an odd id",
         [](CaptureInboxState &s) {
             // 300000 bytes become 400000 characters of Base64, the group "+/v7" over and over.
             const QString content = QString::fromLatin1(QByteArray(300000, '\xfb').toBase64());
             s.pending.append(QueuedCapture{capturePayload(QStringLiteral("b \"quoted\" é"), content), 1,
                                            captureTime(), QStringLiteral("failed once"), std::nullopt});
         }},
        {"a capture sent as an address",
         [](CaptureInboxState &s) {
             WebCapturePayload payload = capturePayload(QStringLiteral("by-address"));
             payload.blobBase64.reset();
             payload.mediaURL = QStringLiteral("https://example.com/a/b.png");
             s.pending.append(QueuedCapture{payload, 0, captureTime(), std::nullopt, std::nullopt});
         }},
        {"content the writer must escape",
         [](CaptureInboxState &s) {
             // The quote, the backslash, the line break and the tab need escaping in JSON, and the
             // last letter is beyond ASCII, so this content cannot be copied into the text as
             // plain Base64 can.
             s.pending.append(
                 QueuedCapture{capturePayload(QStringLiteral("odd"), QStringLiteral("aGV\"s\\bG8=\n\té")), 0,
                               captureTime(), std::nullopt, std::nullopt});
         }},
        {"long content with a character to escape deep inside",
         [](CaptureInboxState &s) {
             QString content(1000, QLatin1Char('Q'));
             // Position 777 of 1000 is far from both ends: a check of only the first or last
             // characters would take this content for plain.
             content[777] = QLatin1Char('"');
             s.pending.append(QueuedCapture{capturePayload(QStringLiteral("deep"), content), 0, captureTime(),
                                            std::nullopt, std::nullopt});
         }},
        {"a capture's content changed in place",
         [](CaptureInboxState &s) {
             // Capture b, at position 1, has its first "+/v7" replaced by "AAAA". Its id and
             // length stay the same, so an encoder that knew content by these would write the old
             // text.
             s.pending[1].payload.blobBase64->replace(0, 4, QStringLiteral("AAAA"));
         }},
        {"a capture failed once more",
         [](CaptureInboxState &s) {
             // Capture b moves from position 1 to the end with its attempts raised from 1 to 2:
             // same content, different fields and place.
             QueuedCapture again = s.pending.takeAt(1);
             again.attempts += 1;
             again.lastError = QStringLiteral("failed twice");
             s.pending.append(again);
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
                 FailedCapture{given.payload, 3, captureTime(), QStringLiteral("no"), std::nullopt});
         }},
        {"given up, queued again with other content and given up again",
         [](CaptureInboxState &s) {
             // Two failed captures now share an id but not their content, so text remembered by id
             // alone would be written for the wrong one.
             const FailedCapture first = s.failed.last();
             FailedCapture second = first;
             second.payload.blobBase64 = QStringLiteral("b3RoZXI=");
             s.failed.append(second);
         }},
        {"many imported",
         [](CaptureInboxState &s) {
             for (int i = 0; i < 300; ++i)
                 s.processedIDs.insert(QStringLiteral("id-%1").arg(i), captureTime().addSecs(i));
         }},
        {"one id dropped, same count",
         [](CaptureInboxState &s) {
             // One id goes and one comes, so the count stays at 301. Comparing counts would not
             // notice the change.
             s.processedIDs.remove(QStringLiteral("id-7"));
             s.processedIDs.insert(QStringLiteral("id-new"), captureTime());
         }},
        {"ids beyond ASCII",
         [](CaptureInboxState &s) {
             // An accent, a capital letter, and quotes with a backslash: these ids test both the
             // order of the keys and their escaping.
             for (const QString &id :
                  {QStringLiteral("été"), QStringLiteral("Zed"), QStringLiteral("\\\"odd\"")})
                 s.processedIDs.insert(id, captureTime());
         }},
        {"an id beyond the surrogates",
         [](CaptureInboxState &s) {
             // This character takes two UTF-16 units in a QString but a single four-byte sequence
             // in UTF-8, so the pair must not be split.
             s.processedIDs.insert(QStringLiteral("pic-\U0001F600"), captureTime());
         }},
        {"that id gone again",
         [](CaptureInboxState &s) {
             s.processedIDs.remove(QStringLiteral("pic-\U0001F600"));
         }},
        {"an import time changed",
         [](CaptureInboxState &s) {
             // The set of ids is unchanged and only a time differs.
             s.processedIDs[QStringLiteral("a")] = captureTime().addDays(1);
         }},
        {"all emptied",
         [](CaptureInboxState &s) {
             // Nothing of the earlier texts may remain once the state is empty again.
             s = CaptureInboxState{};
         }},
    };
    // Lives across all the steps: a new encoder for each would have nothing old to reuse by
    // mistake.
    CaptureInboxStateEncoder encoder;
    CaptureInboxState state;
    for (const auto &[name, change] : changes) {
        change(state);
        const QByteArray written = encoder.encode(state);
        EXPECT_EQ(written, state.encode()) << name;
        const Result<CaptureInboxState> read = CaptureInboxState::decode(written);
        // Stops the test here, as the value read below exists only if decoding succeeded.
        ASSERT_TRUE(read.ok()) << name;
        EXPECT_EQ(*read, state) << name;
    }
}
