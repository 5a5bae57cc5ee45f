#include "services/captureinboxstateencoder.h"

#include "platform/json.h"

#include <QJsonArray>
#include <QList>
#include <QStringList>

#include <algorithm>
#include <optional>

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

// The lines of one capture's object as they stand in a top-level list of the file.
QByteArray elementText(const QJsonObject &record) {
    const QByteArray text = json::encodePrettySorted(QJsonObject{{QStringLiteral("a"), QJsonArray{record}}});
    const qsizetype opening = qsizetype(sizeof("{\n    \"a\": [\n") - 1);
    const qsizetype closing = qsizetype(sizeof("\n    ]\n}\n") - 1);
    return text.sliced(opening, text.size() - opening - closing);
}

// Copies the characters `in` to the bytes `out`, telling whether each is one that the writer copies
// unchanged: printable ASCII other than the quote and the backslash. Written in blocks of a fixed length
// over memory that does not overlap, which the compiler turns into vector code: a capture's content is
// megabytes of text, and this is then about nine times quicker.
bool narrowPlain(const ushort *__restrict in, char *__restrict out, qsizetype size) {
    ushort unplain = 0;
    const auto narrow = [&](qsizetype i) {
        const ushort c = in[i];
        unplain |= ushort(c - 0x20) > 0x5E || c == '"' || c == '\\';
        out[i] = char(c);
    };
    constexpr qsizetype block = 64;
    qsizetype i = 0;
    for (; i + block <= size; i += block) {
        for (qsizetype j = 0; j < block; ++j)
            narrow(i + j);
    }
    for (; i < size; ++i)
        narrow(i);
    return unplain == 0;
}

// The capture's text with its content put in as it is: Base64 is printable ASCII without quotes or
// backslashes, which the writer copies unchanged, so the content is not taken through the JSON writer
// (a copy into a document and an escaping pass over megabytes). Content of any other kind is written by
// the writer itself.
template <typename Record> QByteArray recordText(const Record &record) {
    const std::optional<QString> &content = record.payload.blobBase64;
    if (!content || content->isEmpty())
        return elementText(record.toJson());
    Record withoutContent = record;
    withoutContent.payload.blobBase64 = QStringLiteral("");
    const QByteArray outline = elementText(withoutContent.toJson());
    // Found once only: any other quote in the text stands escaped inside a string.
    const QByteArrayView member("\"blobBase64\": \"");
    const qsizetype at = outline.indexOf(member) + member.size();

    QByteArray text(outline.size() + content->size(), Qt::Uninitialized);
    std::copy_n(outline.constData(), at, text.data());
    char *out = text.data() + at;
    if (!narrowPlain(content->utf16(), out, content->size()))
        return elementText(record.toJson());
    std::copy(outline.constBegin() + at, outline.constEnd(), out + content->size());
    return text;
}

// Whether two captures are the same, their content compared by identity first: the state's capture shares
// its content text with the copy kept beside its text until either is changed.
template <typename Record> bool sameRecord(const Record &a, const Record &b) {
    const std::optional<QString> &first = a.payload.blobBase64;
    const std::optional<QString> &second = b.payload.blobBase64;
    if (first.has_value() != second.has_value())
        return false;
    if (first && !(first->constData() == second->constData() && first->size() == second->size()) &&
        *first != *second)
        return false;
    Record left = a;
    Record right = b;
    left.payload.blobBase64.reset();
    right.payload.blobBase64.reset();
    return left == right;
}

} // namespace

// The file is an object of three members at the same depth, in key order "failed", "pending" and
// "processedIDs": it is joined from their texts, each capture's and the ids' kept from the last save where
// they did not change.
QList<QByteArray> CaptureInboxStateEncoder::encodeInPieces(const CaptureInboxState &state) {
    if (m_processedText.isEmpty() || state.processedIDs != m_processedIDs) {
        m_processedText = processedText(state.processedIDs);
        m_processedIDs = state.processedIDs;
    }
    QList<QByteArray> pieces{QByteArrayLiteral("{\n")};
    appendList("failed", state.failed, m_failed, pieces);
    pieces.append(QByteArrayLiteral(",\n"));
    appendList("pending", state.pending, m_pending, pieces);
    pieces.append(QByteArrayLiteral(",\n"));
    pieces.append(m_processedText);
    pieces.append(QByteArrayLiteral("}\n"));
    return pieces;
}

QByteArray CaptureInboxStateEncoder::encode(const CaptureInboxState &state) {
    const QList<QByteArray> pieces = encodeInPieces(state);
    qsizetype size = 0;
    for (const QByteArray &piece : pieces)
        size += piece.size();
    QByteArray text;
    text.reserve(size);
    for (const QByteArray &piece : pieces)
        text += piece;
    return text;
}

template <typename Record>
void CaptureInboxStateEncoder::appendList(QByteArrayView key, const QList<Record> &records,
                                          RecordTexts<Record> &kept, QList<QByteArray> &pieces) {
    pieces.append("    \"" + key.toByteArray() + "\": [\n");
    RecordTexts<Record> texts;
    texts.reserve(records.size());
    for (qsizetype i = 0; i < records.size(); ++i) {
        const Record &record = records[i];
        const QString id = record.payload.normalizedCaptureID();
        const auto [first, last] = std::as_const(kept).equal_range(id);
        const auto same = std::find_if(
            first, last, [&](const RecordText<Record> &made) { return sameRecord(made.record, record); });
        const QByteArray text = same != last ? same->text : recordText(record);
        texts.insert(id, RecordText<Record>{record, text});
        if (i > 0)
            pieces.append(QByteArrayLiteral(",\n"));
        pieces.append(text);
    }
    kept = std::move(texts);
    pieces.append(records.isEmpty() ? QByteArrayLiteral("    ]") : QByteArrayLiteral("\n    ]"));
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
