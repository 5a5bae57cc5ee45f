#include "model/webcapturerequestbody.h"

#include <QByteArrayView>

#include <cstring>

namespace tarvel {

namespace {

const QByteArrayView contentKey("blobBase64");

// Where a value's text starts and ends in a body.
struct Span {
    qsizetype begin = 0;
    qsizetype end = 0;
};

// Walks the members of a JSON object's top level, skipping their values without reading them, to find
// the one content member. Anything it does not follow with certainty ends the walk with nothing found,
// and the body is then read as a whole.
class TopLevelContentFinder final {
public:
    explicit TopLevelContentFinder(QByteArrayView body)
        : m_body(body) {}

    // The content member's text between its quotes, when the object has exactly one member named so
    // (spelled without escapes, as no other member name is either) and its value is a string of
    // printable ASCII without escapes: then the text is what the string decodes to, byte for byte.
    std::optional<Span> find() {
        skipBlanks();
        if (!take('{'))
            return std::nullopt;
        skipBlanks();
        if (take('}'))
            return std::nullopt;
        std::optional<Span> found;
        while (true) {
            skipBlanks();
            const std::optional<Span> key = string();
            if (!key)
                return std::nullopt;
            const QByteArrayView name = m_body.sliced(key->begin, key->end - key->begin);
            if (name.contains('\\'))
                return std::nullopt;
            skipBlanks();
            if (!take(':'))
                return std::nullopt;
            skipBlanks();
            if (name == contentKey) {
                if (found)
                    return std::nullopt;
                found = plainString();
                if (!found)
                    return std::nullopt;
            } else if (!skipValue()) {
                return std::nullopt;
            }
            skipBlanks();
            if (take('}'))
                return found;
            if (!take(','))
                return std::nullopt;
        }
    }

private:
    bool atEnd() const { return m_position >= m_body.size(); }
    char current() const { return m_body[m_position]; }

    bool take(char c) {
        if (atEnd() || current() != c)
            return false;
        ++m_position;
        return true;
    }

    void skipBlanks() {
        while (!atEnd() && (current() == ' ' || current() == '\t' || current() == '\n' || current() == '\r'))
            ++m_position;
    }

    // A string's text between its quotes, escapes left as they are; the walk continues after it.
    std::optional<Span> string() {
        if (!take('"'))
            return std::nullopt;
        const qsizetype begin = m_position;
        while (!atEnd()) {
            const char c = current();
            if (c == '"') {
                ++m_position;
                return Span{begin, m_position - 1};
            }
            m_position += c == '\\' ? 2 : 1;
        }
        return std::nullopt;
    }

    // The content string: found with memchr, as it is nearly the whole body, then checked in one pass.
    std::optional<Span> plainString() {
        if (!take('"'))
            return std::nullopt;
        const qsizetype begin = m_position;
        const void *quote = std::memchr(m_body.data() + begin, '"', size_t(m_body.size() - begin));
        if (!quote)
            return std::nullopt;
        const qsizetype end = static_cast<const char *>(quote) - m_body.data();
        bool plain = true;
        for (qsizetype i = begin; i < end; ++i) {
            const char c = m_body[i];
            plain &= c >= 0x20 && c <= 0x7E && c != '\\';
        }
        if (!plain)
            return std::nullopt;
        m_position = end + 1;
        return Span{begin, end};
    }

    // Any value: a string, an object or array with what it nests, or a number or literal.
    bool skipValue() {
        if (atEnd())
            return false;
        if (current() == '"')
            return string().has_value();
        if (current() != '{' && current() != '[') {
            const qsizetype begin = m_position;
            while (!atEnd() && !std::strchr(",}] \t\r\n", current()))
                ++m_position;
            return m_position > begin;
        }
        qsizetype depth = 0;
        while (!atEnd()) {
            const char c = current();
            if (c == '"') {
                if (!string())
                    return false;
                continue;
            }
            ++m_position;
            if (c == '{' || c == '[')
                ++depth;
            else if ((c == '}' || c == ']') && --depth == 0)
                return true;
        }
        return false;
    }

    QByteArrayView m_body;
    qsizetype m_position = 0;
};

} // namespace

Result<WebCaptureRequestBody> WebCaptureRequestBody::decode(QByteArray body, const QDateTime &decodedAt) {
    if (const std::optional<Span> content = TopLevelContentFinder(body).find();
        content && content->end > content->begin) {
        // The rest of the body, with the content's string left empty, is small and read as usual.
        const QByteArray rest = body.first(content->begin) + body.sliced(content->end);
        Result<WebCapturePayload> payload = WebCapturePayload::decode(rest, decodedAt);
        if (payload && payload->blobBase64 && payload->blobBase64->isEmpty()) {
            payload->blobBase64.reset();
            // Cutting the front of a QByteArray only moves its start: the content is not copied.
            body.truncate(content->end);
            body.remove(0, content->begin);
            return WebCaptureRequestBody{std::move(*payload), std::move(body)};
        }
    }
    Result<WebCapturePayload> payload = WebCapturePayload::decode(body, decodedAt);
    if (!payload)
        return Result<WebCaptureRequestBody>::failure(payload.error());
    return fromPayload(std::move(*payload));
}

WebCaptureRequestBody WebCaptureRequestBody::fromPayload(WebCapturePayload payload) {
    return WebCaptureRequestBody{std::move(payload), std::nullopt};
}

std::optional<WebCaptureContractError> WebCaptureRequestBody::validate() const {
    return payload.validate(base64Content && !base64Content->isEmpty());
}

WebCapturePayload WebCaptureRequestBody::takePayload() && {
    if (base64Content)
        payload.blobBase64 = QString::fromLatin1(*base64Content);
    return std::move(payload);
}

} // namespace tarvel
