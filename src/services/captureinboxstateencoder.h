#pragma once

#include "services/captureinboxstate.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>

namespace tarvel {

// Writes the inbox's state file text exactly as CaptureInboxState::encode() does, keeping the text of the
// imported ids from one save to the next. An inbox in use holds the 5,000 ids it keeps: their text is most
// of the file and most of the time of a save, and only an import changes them — not the captures that
// arrive, whose answers wait for the save.
class CaptureInboxStateEncoder final {
public:
    QByteArray encode(const CaptureInboxState &state);

private:
    // The "processedIDs" member's lines as the file holds them, and the ids they were made of (a copy that
    // shares the state's data until the state changes, so telling whether it changed is quick).
    QByteArray m_processedText;
    QHash<QString, QDateTime> m_processedIDs;
};

} // namespace tarvel
