#pragma once

#include "services/captureinboxstate.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>

namespace tarvel {

// Writes the inbox's state file text exactly as CaptureInboxState::encode() does, keeping the text of the
// imported ids from one save to the next. An inbox in use holds the 5,000 ids it keeps: their text is most
// of the file and, made afresh, most of the time of a save. Captures arriving do not change it, and an
// import changes one or two of its lines, so it is kept whole between imports and line by line across them.
class CaptureInboxStateEncoder final {
public:
    QByteArray encode(const CaptureInboxState &state);

private:
    // The "processedIDs" member's lines as the file holds them.
    QByteArray processedText(const QHash<QString, QDateTime> &processedIDs);
    // The line of one id, as it stands among the others.
    QByteArray processedLine(const QString &id, const QDateTime &importedAt);

    struct Line {
        QDateTime importedAt;
        QByteArray text;
    };

    QByteArray m_processedText;
    // The ids m_processedText was made of: a copy sharing the state's data until the state changes, so
    // telling whether it changed is quick.
    QHash<QString, QDateTime> m_processedIDs;
    QHash<QString, Line> m_lines;
};

} // namespace tarvel
