#pragma once

#include "services/captureinboxstate.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMultiHash>
#include <QString>

namespace tarvel {

// Writes the inbox's state file text exactly as CaptureInboxState::encode() does, keeping the text of each
// capture and of the imported ids from one save to the next, so a save joins kept texts and encodes only
// what changed. A capture sent as Base64 carries its content in the file, megabytes of it: made afresh,
// its text would be most of the time of every save until it is imported. An inbox in use also holds the
// 5,000 imported ids it keeps: captures arriving do not change them, and an import changes one or two of
// their lines, so their text is kept whole between imports and line by line across them.
class CaptureInboxStateEncoder final {
public:
    QByteArray encode(const CaptureInboxState &state);
    // The same text in pieces to be written one after another: the content of large captures is not
    // copied into one text first.
    QList<QByteArray> encodeInPieces(const CaptureInboxState &state);

private:
    // The text of one capture as it stands in its list, with the capture it was made of: a copy that
    // shares the state's content text, so telling whether the capture changed is quick.
    template <typename Record> struct RecordText {
        Record record;
        QByteArray text;
    };
    // By normalised capture id.
    template <typename Record> using RecordTexts = QMultiHash<QString, RecordText<Record>>;

    // Appends the pieces of the member `key` holding `records`, as the file holds it, to `pieces`; `kept`
    // then holds the texts of these records only.
    template <typename Record>
    static void appendList(QByteArrayView key, const QList<Record> &records, RecordTexts<Record> &kept,
                           QList<QByteArray> &pieces);

    // The "processedIDs" member's lines as the file holds them.
    QByteArray processedText(const QHash<QString, QDateTime> &processedIDs);
    // The line of one id, as it stands among the others.
    QByteArray processedLine(const QString &id, const QDateTime &importedAt);

    struct Line {
        QDateTime importedAt;
        QByteArray text;
    };

    RecordTexts<FailedCapture> m_failed;
    RecordTexts<QueuedCapture> m_pending;
    QByteArray m_processedText;
    // The ids m_processedText was made of: a copy sharing the state's data until the state changes, so
    // telling whether it changed is quick.
    QHash<QString, QDateTime> m_processedIDs;
    QHash<QString, Line> m_lines;
};

} // namespace tarvel
