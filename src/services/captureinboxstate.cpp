/*
 * Turns the capture inbox's state into the JSON text of its file and back. Encoding goes from the
 * whole state down to each record's toJson(), and decoding runs the same way through fromJson(),
 * with the payload converting itself in both directions. The keys and the date form used on the
 * two sides must stay in step, or a saved file no longer reads back.
 */
#include "services/captureinboxstate.h"

#include <QJsonArray>
#include <QStringList>

#include <algorithm>
#include <utility>

namespace tarvel {

namespace {

constexpr json::DateForm dateForm = json::DateForm::Iso8601;

// A payload kept in the file already has its id and time; the time of reading is only a formality.
WebCapturePayload readPayload(const json::ObjectReader &reader) {
    return WebCapturePayload::fromJson(reader.child(QStringLiteral("payload")),
                                       QDateTime::currentDateTimeUtc());
}

} // namespace

// The contentID is left out, so a record saved while it still relies on one loses the link to its
// content: the content has to be back in the payload before the next save.
// CaptureInboxStateEncoder also calls this for the text of a single capture, so a change here
// reaches both ways of writing the file.
QJsonObject QueuedCapture::toJson() const {
    json::ObjectWriter writer;
    writer.set(QStringLiteral("attempts"), attempts);
    writer.set(QStringLiteral("enqueuedAt"), enqueuedAt, dateForm);
    writer.setOptional(QStringLiteral("lastError"), lastError);
    writer.set(QStringLiteral("payload"), QJsonValue(payload.toJson()));
    if (unfinishedImports > 0)
        writer.set(QStringLiteral("unfinishedImports"), unfinishedImports);
    return writer.object();
}

QJsonObject FailedCapture::toJson() const {
    json::ObjectWriter writer;
    writer.set(QStringLiteral("attempts"), attempts);
    writer.set(QStringLiteral("errorMessage"), errorMessage);
    writer.set(QStringLiteral("failedAt"), failedAt, dateForm);
    writer.set(QStringLiteral("payload"), QJsonValue(payload.toJson()));
    return writer.object();
}

// CaptureInboxStateEncoder joins the file from these three members by hand and takes only
// "processedIDs" from here, so a member added or renamed here must be changed there too, or the
// two texts differ.
QJsonObject CaptureInboxState::toJson() const {
    QJsonArray pendingArray;
    // The array keeps the list's order, which is the order of import: the first element is still
    // the next one after a reload.
    for (const QueuedCapture &capture : pending)
        pendingArray.append(capture.toJson());
    QJsonArray failedArray;
    for (const FailedCapture &capture : failed)
        failedArray.append(capture.toJson());
    // Inserted in key order: the object keeps its keys sorted, and at the 5,000 ids the inbox keeps,
    // inserting in the hash's order moved the entries after each new one every time (most of a save).
    QStringList ids = processedIDs.keys();
    std::sort(ids.begin(), ids.end());
    QJsonObject processed;
    for (const QString &id : std::as_const(ids))
        processed.insert(id, json::toIsoDate(processedIDs.value(id)));

    json::ObjectWriter writer;
    writer.set(QStringLiteral("failed"), QJsonValue(failedArray));
    writer.set(QStringLiteral("pending"), QJsonValue(pendingArray));
    writer.set(QStringLiteral("processedIDs"), QJsonValue(processed));
    return writer.object();
}

CaptureInboxState CaptureInboxState::fromJson(const json::ObjectReader &reader) {
    CaptureInboxState state;
    state.pending =
        reader.objectList<QueuedCapture>(QStringLiteral("pending"), [](const json::ObjectReader &item) {
            QueuedCapture capture;
            capture.payload = readPayload(item);
            capture.attempts = item.integer(QStringLiteral("attempts"));
            capture.enqueuedAt = item.date(QStringLiteral("enqueuedAt"), dateForm);
            capture.lastError = item.optionalString(QStringLiteral("lastError"));
            // Pairs with the omission in toJson(): a count of 2 is written and read back as 2,
            // while 0 is not written and its absence reads as 0.
            capture.unfinishedImports = item.optionalInteger(QStringLiteral("unfinishedImports")).value_or(0);
            capture.contentID = item.optionalUuid(QStringLiteral("contentID"));
            return capture;
        });
    const json::ObjectReader processed = reader.child(QStringLiteral("processedIDs"));
    // The keys are taken as they stand, already normalised when they were saved; an empty object
    // gives an empty hash.
    for (const QString &key : processed.object().keys())
        state.processedIDs.insert(key, processed.date(key, dateForm));
    state.failed =
        reader.objectList<FailedCapture>(QStringLiteral("failed"), [](const json::ObjectReader &item) {
            FailedCapture capture;
            capture.payload = readPayload(item);
            capture.attempts = item.integer(QStringLiteral("attempts"));
            capture.failedAt = item.date(QStringLiteral("failedAt"), dateForm);
            capture.errorMessage = item.string(QStringLiteral("errorMessage"));
            capture.contentID = item.optionalUuid(QStringLiteral("contentID"));
            return capture;
        });
    return state;
}

// Builds the whole document afresh on each call, content included; it is the reference that the
// encoder's joined text has to match byte for byte.
QByteArray CaptureInboxState::encode() const {
    return json::encodePrettySorted(toJson());
}

Result<CaptureInboxState> CaptureInboxState::decode(const QByteArray &data) {
    return json::decodeObject<CaptureInboxState>(data, &CaptureInboxState::fromJson);
}

} // namespace tarvel
