/*
 * Pins the JSON forms of the bridge's acknowledgement and runtime info. Objects are written with
 * toJson() and read back through decodeJson(), which has to return an equal value or fail. Single
 * keys are then altered or removed to show what the reader refuses.
 */
#include "services/capturebridgeruntimeinfo.h"
#include "services/webcapturebridgeack.h"
#include "support/jsondecode.h"

#include <gtest/gtest.h>

using namespace tarvel;

TEST(WebCaptureBridgeAck, writes_only_the_fields_present) {
    WebCaptureBridgeAck bare;
    bare.ok = true;
    bare.status = QStringLiteral("queued");
    bare.message = QStringLiteral("Capture queued");
    // QJsonObject returns its keys sorted, so the expected lists are alphabetical, not in order of
    // assignment.
    EXPECT_EQ(bare.toJson().keys(), (QStringList{"message", "ok", "status"}));

    const WebCaptureBridgeAck error =
        WebCaptureBridgeAck::error(QStringLiteral("Unauthorized"), WebCaptureErrorCode::unauthorized);
    EXPECT_EQ(error.toJson().keys(), (QStringList{"errorCode", "message", "ok", "status"}));
    EXPECT_EQ(error.toJson().value("errorCode").toString(), QStringLiteral("UNAUTHORIZED"));
    EXPECT_FALSE(error.toJson().value("ok").toBool());
}

TEST(WebCaptureBridgeAck, reads_back_and_refuses_unknown_codes) {
    WebCaptureBridgeAck ack = WebCaptureBridgeAck::error(QStringLiteral("x"), WebCaptureErrorCode::duplicate);
    // The bare acknowledgement above writes no key for this, so a false that was set must survive
    // the round trip.
    ack.libraryReady = false;
    const Result<WebCaptureBridgeAck> read = test::decodeJson<WebCaptureBridgeAck>(ack.toJson());
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(*read, ack);

    // Codes are matched by case: the lower-case spelling fails the whole decode instead of being
    // dropped.
    QJsonObject lowerCase = ack.toJson();
    lowerCase.insert("errorCode", "duplicate");
    EXPECT_FALSE(test::decodeJson<WebCaptureBridgeAck>(lowerCase).ok());
    QJsonObject withoutMessage = ack.toJson();
    withoutMessage.remove("message");
    EXPECT_FALSE(test::decodeJson<WebCaptureBridgeAck>(withoutMessage).ok());
}

TEST(CaptureBridgeRuntimeInfo, round_trips_and_requires_every_member) {
    const CaptureBridgeRuntimeInfo info{true, 48241, QStringLiteral("token")};
    const Result<CaptureBridgeRuntimeInfo> read = test::decodeJson<CaptureBridgeRuntimeInfo>(info.toJson());
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(*read, info);
    // A missing token is an error, not an empty token.
    QJsonObject withoutToken = info.toJson();
    withoutToken.remove("token");
    EXPECT_FALSE(test::decodeJson<CaptureBridgeRuntimeInfo>(withoutToken).ok());
}
