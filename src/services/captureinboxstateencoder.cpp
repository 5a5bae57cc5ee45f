#include "services/captureinboxstateencoder.h"

#include "platform/json.h"

#include <QStringList>

#include <algorithm>

namespace tarvel {

namespace {

const QString processedKey = QStringLiteral("processedIDs");

// The member's text at the file's top level: its lines as the whole file holds them.
QByteArray memberText(const QHash<QString, QDateTime> &processedIDs) {
    CaptureInboxState idsOnly;
    idsOnly.processedIDs = processedIDs;
    const QJsonObject member{{processedKey, idsOnly.toJson().value(processedKey)}};
    // "{\n", the member's lines, "}\n".
    const QByteArray text = json::encodePrettySorted(member);
    return text.sliced(2, text.size() - 4);
}

// How a member holding an object opens and closes when it has members.
const QByteArray objectOpening = QByteArrayLiteral("    \"processedIDs\": {\n");
const QByteArray objectClosing = QByteArrayLiteral("\n    }\n");

// Ids ordered as the file orders keys: by code point, which is the order of their 16-bit units unless a
// character lies beyond the surrogates.
bool sortsByCodeUnits(const QString &id) {
    return std::all_of(id.cbegin(), id.cend(), [](QChar c) { return c.unicode() < 0xD800; });
}

} // namespace

// The file is an object whose members are written one after another at the same depth, "processedIDs"
// last in key order; so the text of the other members and that of "processedIDs" alone join as the text
// of the whole.
QByteArray CaptureInboxStateEncoder::encode(const CaptureInboxState &state) {
    if (m_processedText.isEmpty() || state.processedIDs != m_processedIDs) {
        m_processedText = processedText(state.processedIDs);
        m_processedIDs = state.processedIDs;
    }
    CaptureInboxState others = state;
    others.processedIDs.clear();
    QJsonObject object = others.toJson();
    object.remove(processedKey);
    // The other members' lines end with "\n}\n": the last one is followed by a comma and "processedIDs".
    QByteArray text = json::encodePrettySorted(object);
    text.chop(3);
    text.reserve(text.size() + m_processedText.size() + 4);
    text += ",\n";
    text += m_processedText;
    text += "}\n";
    return text;
}

QByteArray CaptureInboxStateEncoder::processedText(const QHash<QString, QDateTime> &processedIDs) {
    QStringList ids = processedIDs.keys();
    if (ids.isEmpty() || !std::all_of(ids.cbegin(), ids.cend(), sortsByCodeUnits)) {
        m_lines.clear();
        return memberText(processedIDs);
    }
    std::sort(ids.begin(), ids.end());
    if (m_lines.isEmpty()) {
        // Made whole at first, and split into its lines for the saves after: one line per id, in id order,
        // as no key or date holds a line break.
        const QByteArray text = memberText(processedIDs);
        const QList<QByteArray> lines =
            text.sliced(objectOpening.size(), text.size() - objectOpening.size() - objectClosing.size())
                .split('\n');
        for (qsizetype i = 0; i < ids.size(); ++i)
            m_lines.insert(ids[i], Line{processedIDs.value(ids[i]),
                                        lines[i].endsWith(',') ? lines[i].chopped(1) : lines[i]});
        return text;
    }
    QHash<QString, Line> lines;
    lines.reserve(ids.size());
    QByteArray text = objectOpening;
    text.reserve(objectOpening.size() + ids.size() * 80);
    for (const QString &id : std::as_const(ids)) {
        const QDateTime importedAt = processedIDs.value(id);
        const auto kept = m_lines.constFind(id);
        const QByteArray line = kept != m_lines.cend() && kept->importedAt == importedAt
                                    ? kept->text
                                    : processedLine(id, importedAt);
        if (text.size() > objectOpening.size())
            text += ",\n";
        text += line;
        lines.insert(id, Line{importedAt, line});
    }
    m_lines = std::move(lines);
    text += objectClosing;
    return text;
}

QByteArray CaptureInboxStateEncoder::processedLine(const QString &id, const QDateTime &importedAt) {
    const QByteArray alone = memberText({{id, importedAt}});
    return alone.sliced(objectOpening.size(), alone.size() - objectOpening.size() - objectClosing.size());
}

} // namespace tarvel
