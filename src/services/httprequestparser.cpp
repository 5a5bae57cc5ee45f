/*
 * Turns bytes that arrive in arbitrary pieces into one request, driven by m_status. append()
 * searches for the end of the header, checks and parses it, then stops at headerComplete until the
 * caller picks readBody() or skipBody(). Both set the status back to incomplete, and further
 * append() calls then either collect the body or count it down. m_buffer holds header bytes first
 * and body bytes later, with m_headerRead telling which. Refusals and completion both end in
 * finish(), which drops the buffer.
 */
#include "services/httprequestparser.h"

#include <QStringDecoder>

#include <algorithm>
#include <limits>
#include <utility>

namespace tarvel {

namespace {

const QByteArray headerTerminator = QByteArrayLiteral("\r\n\r\n");

// Spaces, tabs and the other Unicode space separators; never line breaks.
bool isBlank(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

QStringView trimBlanks(QStringView text) {
    while (!text.isEmpty() && isBlank(text.front()))
        text = text.mid(1);
    while (!text.isEmpty() && isBlank(text.back()))
        text.chop(1);
    return text;
}

std::optional<QString> decodeUtf8(QByteArrayView bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8);
    // The conversion to QString is what runs the decoder, so hasError() means something only after
    // this line.
    QString text = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// A header line split at its first colon; none when nothing stands before or after it.
std::optional<std::pair<QStringView, QStringView>> splitHeaderLine(QStringView line) {
    const qsizetype colon = line.indexOf(QLatin1Char(':'));
    // Drops ": x" and "name:", but keeps "name: " with a blank after the colon, whose value trims
    // to an empty string.
    if (colon <= 0 || colon == line.size() - 1)
        return std::nullopt;
    return std::pair{line.left(colon), line.mid(colon + 1)};
}

// An optional sign and decimal digits only; none for anything else and for a value beyond 64 bits.
std::optional<qint64> parseDecimal(QStringView text) {
    bool negative = false;
    if (!text.isEmpty() && (text.front() == QLatin1Char('+') || text.front() == QLatin1Char('-'))) {
        negative = text.front() == QLatin1Char('-');
        text = text.mid(1);
    }
    if (text.isEmpty())
        return std::nullopt;
    // Accumulated as a negative number, which reaches the 64-bit minimum as well as the maximum.
    qint64 value = 0;
    bool overflow = false;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        const int digit = c.unicode() - '0';
        // Tests before multiplying, so the arithmetic never overflows. At -922337203685477580 a
        // further digit 8 gives exactly the 64-bit minimum, while for 9 the bound is
        // -922337203685477579 and the value counts as overflow.
        if (value < (std::numeric_limits<qint64>::min() + digit) / 10)
            overflow = true;
        else
            value = value * 10 - digit;
    }
    // The minimum has no positive counterpart in 64 bits, so it is accepted only with a minus
    // sign; negating it below would overflow.
    if (overflow || (!negative && value == std::numeric_limits<qint64>::min()))
        return std::nullopt;
    return negative ? value : -value;
}

// The request line and header lines of a header block (without its closing empty line); none when the
// request line has fewer than two words.
std::optional<HttpRequest> parseHead(QStringView header) {
    const QList<QStringView> lines = header.split(QStringLiteral("\r\n"));
    const QList<QStringView> words = lines.front().split(QLatin1Char(' '));
    // Only two words are required and a third is not looked at: "GET /a HTTP/1.1" and "GET /a"
    // give the same method and path.
    if (words.size() < 2)
        return std::nullopt;

    HttpRequest request;
    request.method = words[0].toString();
    request.path = words[1].toString();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const auto parts = splitHeaderLine(lines[i]);
        // A line that does not split is passed over rather than failing the whole request.
        if (!parts)
            continue;
        request.headers.insert(trimBlanks(parts->first).toString().toLower(),
                               trimBlanks(parts->second).toString());
    }
    return request;
}

} // namespace

std::optional<qint64> HttpRequestParser::parseContentLength(QStringView headerText) {
    for (const QStringView line : headerText.split(QStringLiteral("\r\n"))) {
        if (!line.startsWith(QLatin1String("content-length:"), Qt::CaseInsensitive))
            continue;
        const auto parts = splitHeaderLine(line);
        // A line with nothing after its colon does not settle the length; the search goes on to
        // the next matching line.
        if (!parts)
            continue;
        // A value that is not a number, or too large for one, declares no body.
        const qint64 value = parseDecimal(trimBlanks(parts->second)).value_or(0);
        if (value < 0)
            return std::nullopt;
        return value;
    }
    return 0;
}

bool HttpRequestParser::expectsContinue() const {
    return m_request.headers.value(QStringLiteral("expect"))
               .compare(QLatin1String("100-continue"), Qt::CaseInsensitive) == 0;
}

// Before the header is read, any status but incomplete is a refusal, which sticks. At
// headerComplete the bytes are only stored, as the caller has not yet chosen between reading and
// skipping the body.
HttpRequestParser::Status HttpRequestParser::append(QByteArrayView bytes) {
    if (!m_headerRead)
        return m_status == Status::incomplete ? appendToHeader(bytes) : m_status;
    if (m_status == Status::headerComplete) {
        m_buffer.append(bytes);
        return m_status;
    }
    if (m_status != Status::incomplete)
        return m_status;
    if (m_bodyBytesToSkip) {
        *m_bodyBytesToSkip -= bytes.size();
        return *m_bodyBytesToSkip <= 0 ? finish(Status::complete) : m_status;
    }
    m_buffer.append(bytes);
    return takeBodyWhenWhole();
}

HttpRequestParser::Status HttpRequestParser::appendToHeader(QByteArrayView bytes) {
    // The terminator may be split between two arrivals, so the search steps back three bytes. With
    // 100 bytes held it starts at 97, which finds a terminator whose first three bytes came
    // earlier without scanning the whole header again.
    const qsizetype searchFrom = std::max<qsizetype>(0, m_buffer.size() - (headerTerminator.size() - 1));
    m_buffer.append(bytes);
    const qsizetype found = m_buffer.indexOf(headerTerminator, searchFrom);
    if (found < 0)
        return m_buffer.size() > m_limits.maxHeaderBytes ? finish(Status::headerTooLarge)
                                                         : Status::incomplete;
    if (found > m_limits.maxHeaderBytes)
        return finish(Status::headerTooLarge);

    const std::optional<QString> header = decodeUtf8(QByteArrayView(m_buffer).first(found));
    if (!header)
        return finish(Status::malformed);
    // The length is settled before the request line is parsed, so a header with both a negative
    // length and a one-word request line reports badContentLength.
    const std::optional<qint64> length = parseContentLength(*header);
    if (!length)
        return finish(Status::badContentLength);
    if (*length > m_limits.maxBodyBytes)
        return finish(Status::bodyTooLarge);
    std::optional<HttpRequest> head = parseHead(*header);
    if (!head)
        return finish(Status::malformed);
    m_request = std::move(*head);
    m_contentLength = *length;
    m_headerRead = true;
    // What came after the header is the start of the body.
    m_buffer.remove(0, found + headerTerminator.size());
    m_status = Status::headerComplete;
    return m_status;
}

HttpRequestParser::Status HttpRequestParser::readBody() {
    if (m_status != Status::headerComplete)
        return m_status;
    m_status = Status::incomplete;
    // Grown once to its final size rather than doubled step by step while a large body arrives.
    m_buffer.reserve(m_contentLength);
    return takeBodyWhenWhole();
}

HttpRequestParser::Status HttpRequestParser::skipBody() {
    if (m_status != Status::headerComplete)
        return m_status;
    m_status = Status::incomplete;
    // Body bytes that came along with the header count as skipped: with 1000 declared and 300
    // held, 700 remain. Zero or less means the whole body is already here.
    m_bodyBytesToSkip = m_contentLength - m_buffer.size();
    m_buffer = QByteArray();
    return *m_bodyBytesToSkip <= 0 ? finish(Status::complete) : m_status;
}

HttpRequestParser::Status HttpRequestParser::takeBodyWhenWhole() {
    if (m_buffer.size() < m_contentLength)
        return Status::incomplete;
    // Cuts off whatever followed the declared length, so the body is exactly that long.
    m_buffer.truncate(m_contentLength);
    // The body is moved out before finish() empties m_buffer; in the other order it would be lost.
    m_request.body = std::exchange(m_buffer, QByteArray());
    return finish(Status::complete);
}

std::optional<qint64> HttpRequestParser::bodyBytesToCome() const {
    if (!m_headerRead)
        return std::nullopt;
    // Needed because finish() has emptied the buffer by now, so the subtraction below would report
    // the whole body as outstanding.
    if (m_status == Status::complete)
        return 0;
    if (m_bodyBytesToSkip)
        return std::max<qint64>(*m_bodyBytesToSkip, 0);
    return std::max<qint64>(m_contentLength - m_buffer.size(), 0);
}

HttpRequest HttpRequestParser::takeRequest() {
    return std::exchange(m_request, HttpRequest{});
}

HttpRequestParser::Status HttpRequestParser::finish(Status status) {
    m_status = status;
    m_buffer = QByteArray();
    return status;
}

} // namespace tarvel
