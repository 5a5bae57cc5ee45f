#include "services/captureinboxstateencoder.h"

#include "platform/json.h"

namespace tarvel {

namespace {

const QString processedKey = QStringLiteral("processedIDs");

} // namespace

// The file is an object whose members are written one per line block at the same depth, "processedIDs"
// last in key order; so the text of the other members and that of "processedIDs" alone join as the text
// of the whole.
QByteArray CaptureInboxStateEncoder::encode(const CaptureInboxState &state) {
    if (m_processedText.isEmpty() || state.processedIDs != m_processedIDs) {
        CaptureInboxState idsOnly;
        idsOnly.processedIDs = state.processedIDs;
        const QJsonObject member{{processedKey, idsOnly.toJson().value(processedKey)}};
        // "{\n", the member's lines, "}\n".
        const QByteArray text = json::encodePrettySorted(member);
        m_processedText = text.sliced(2, text.size() - 4);
        m_processedIDs = state.processedIDs;
    }
    CaptureInboxState others = state;
    others.processedIDs.clear();
    QJsonObject object = others.toJson();
    object.remove(processedKey);
    // The other members' lines end with "\n}\n": the last one is followed by a comma and "processedIDs".
    QByteArray text = json::encodePrettySorted(object);
    text.chop(3);
    text += ",\n" + m_processedText + "}\n";
    return text;
}

} // namespace tarvel
