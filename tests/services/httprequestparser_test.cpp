/*
 * Feeds HttpRequestParser bytes in chosen pieces and checks the status after each step, then the
 * request taken at the end. While the header is unfinished append reports incomplete; in the tests
 * that declare a body it then reports headerComplete, and goes no further until the caller picks
 * readBody or skipBody. After that choice, append alone carries the request to complete. Refused
 * input ends in a status of its own. Most tests go through parseAll, which makes the choice for
 * them.
 */
#include "services/httprequestparser.h"

#include <gtest/gtest.h>

using namespace tarvel;
using Status = HttpRequestParser::Status;

namespace {

const QByteArray healthRequest = "GET /health HTTP/1.1\r\nHost: x\r\n\r\n";

// Reads the body as soon as the header is complete, as the bridge does for a capture it accepts.
Status appendReadingBody(HttpRequestParser &parser, QByteArrayView bytes) {
    // Any status but headerComplete passes through unchanged, so refusals reach the test. readBody
    // itself answers for the body bytes that came in the same packet as the header.
    const Status status = parser.append(bytes);
    return status == Status::headerComplete ? parser.readBody() : status;
}

// The request is taken whatever the status is, so callers look at it only after checking for
// complete, or use just the status.
std::pair<Status, HttpRequest> parseAll(const QByteArray &bytes, HttpRequestParser::Limits limits = {}) {
    HttpRequestParser parser(limits);
    const Status status = appendReadingBody(parser, bytes);
    return {status, parser.takeRequest()};
}

} // namespace

TEST(HttpRequestParser, forms_a_request_from_one_packet) {
    const auto [status, request] = parseAll(healthRequest);
    ASSERT_EQ(status, Status::complete);
    EXPECT_EQ(request.method, QStringLiteral("GET"));
    EXPECT_EQ(request.path, QStringLiteral("/health"));
    EXPECT_EQ(request.headers, (QHash<QString, QString>{{"host", "x"}}));
    EXPECT_TRUE(request.body.isEmpty());
}

TEST(HttpRequestParser, forms_the_same_request_one_byte_at_a_time) {
    const QByteArray bytes = "POST /capture HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello";
    HttpRequestParser parser;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const Status status = appendReadingBody(parser, bytes.mid(i, 1));
        // The byte that ends the header gives incomplete too: the helper asks for the body at
        // once, while none of its 5 bytes is in. Only the final "o" completes the request.
        ASSERT_EQ(status, i + 1 < bytes.size() ? Status::incomplete : Status::complete) << i;
    }
    EXPECT_EQ(parser.takeRequest().body, QByteArray("hello"));
}

TEST(HttpRequestParser, a_body_split_across_packets_waits_for_its_last_byte) {
    HttpRequestParser parser;
    EXPECT_EQ(appendReadingBody(parser, "POST /capture HTTP/1.1\r\nContent-Length: 10\r\n\r\n01234"),
              Status::incomplete);
    // readBody was called once, inside the helper; plain append calls are enough from here. The
    // body grows from 5 bytes to 9, then to the declared 10.
    EXPECT_EQ(parser.append("5678"), Status::incomplete);
    EXPECT_EQ(parser.append("9"), Status::complete);
    EXPECT_EQ(parser.takeRequest().body, QByteArray("0123456789"));
}

TEST(HttpRequestParser, hands_out_the_header_before_it_keeps_the_body) {
    HttpRequestParser parser;
    EXPECT_EQ(parser.append("POST /capture HTTP/1.1\r\nAuthorization: Bearer t\r\nContent-Length: 6\r\n\r\nab"),
              Status::headerComplete);
    EXPECT_EQ(parser.head().path, QStringLiteral("/capture"));
    EXPECT_EQ(parser.head().headers.value("authorization"), QStringLiteral("Bearer t"));
    EXPECT_EQ(parser.contentLength(), 6);
    // What comes before the body is asked for is kept for it.
    EXPECT_EQ(parser.append("cd"), Status::headerComplete);
    // "ab" and "cd" make 4 of the 6 declared bytes, so the request still waits. The next packet
    // supplies "ef", and its "GET" stays out of the body.
    EXPECT_EQ(parser.readBody(), Status::incomplete);
    EXPECT_EQ(parser.append("efGET"), Status::complete);
    EXPECT_EQ(parser.takeRequest().body, QByteArray("abcdef"));
}

// A request answered from its header is whole only once its declared body is in, whose bytes are dropped.
TEST(HttpRequestParser, a_skipped_body_completes_the_request_without_being_kept) {
    HttpRequestParser parser;
    EXPECT_EQ(parser.append("POST /elsewhere HTTP/1.1\r\nContent-Length: 6\r\n\r\nab"),
              Status::headerComplete);
    // Skipped bytes still count towards the length: 2 of 6 here, 4 after "cd", and all 6 once "ef"
    // arrives.
    EXPECT_EQ(parser.skipBody(), Status::incomplete);
    EXPECT_EQ(parser.append("cd"), Status::incomplete);
    EXPECT_EQ(parser.append("efGET"), Status::complete);
    const HttpRequest request = parser.takeRequest();
    EXPECT_EQ(request.path, QStringLiteral("/elsewhere"));
    EXPECT_TRUE(request.body.isEmpty());

    // With the whole body already in, skipBody completes the request by itself; no further append
    // is needed.
    HttpRequestParser whole;
    EXPECT_EQ(whole.append("GET /health HTTP/1.1\r\nContent-Length: 2\r\n\r\nab"), Status::headerComplete);
    EXPECT_EQ(whole.skipBody(), Status::complete);
}

TEST(HttpRequestParser, content_length_spellings) {
    // Six bytes follow each header, so a length read as 5 gives "hello" and a header that declares
    // no body gives an empty one. Letter case, a missing space, a tab and a plus sign are
    // accepted. A space before the colon makes it another name, and the request is still complete,
    // not refused.
    const QList<std::pair<QByteArray, QByteArray>> cases{
        {"CONTENT-LENGTH:5", "hello"},   {"content-length: 5", "hello"}, {"Content-Length:\t5", "hello"},
        {"Content-Length: +5", "hello"}, {"Content-Length: abc", ""},    {"Content-Length : 5", ""},
        {"Content-Length:", ""},
    };
    for (const auto &[header, body] : cases) {
        const auto [status, request] = parseAll("POST /capture HTTP/1.1\r\n" + header + "\r\n\r\nhello!");
        ASSERT_EQ(status, Status::complete) << header.toStdString();
        EXPECT_EQ(request.body, body) << header.toStdString();
    }
}

// A length beyond 64 bits is no number the header can declare: it declares no body, as a value that is not
// a number does.
TEST(HttpRequestParser, refuses_negative_and_oversized_lengths_and_reads_overflowing_ones_as_none) {
    // 9223372036854775807 is the largest signed 64-bit number, so it is read and found too large;
    // one more cannot be read and counts as no length. The same holds below zero: -1 is read and
    // refused, while the long negative value overflows and the request completes.
    const QList<std::pair<QByteArray, Status>> cases{
        {"-1", Status::badContentLength},
        {"9223372036854775807", Status::bodyTooLarge},
        {"9223372036854775808", Status::complete},
        {"99999999999999999999999", Status::complete},
        {"-99999999999999999999999", Status::complete},
        {"101", Status::bodyTooLarge},
        {"100", Status::incomplete},
    };
    HttpRequestParser::Limits limits;
    // The limit is inclusive: 100 is accepted and waits for its body, which never comes here,
    // while 101 is refused.
    limits.maxBodyBytes = 100;
    for (const auto &[value, expected] : cases)
        EXPECT_EQ(parseAll("POST /capture HTTP/1.1\r\nContent-Length: " + value + "\r\n\r\n", limits).first,
                  expected)
            << value.toStdString();
}

TEST(HttpRequestParser, refuses_a_header_over_its_limit_even_without_its_end) {
    HttpRequestParser::Limits limits;
    limits.maxHeaderBytes = 64;
    // 105 bytes without a blank line. Refusing now, not at the header's end, keeps a header that
    // never ends from being collected without bound.
    EXPECT_EQ(parseAll("GET /health HTTP/1.1\r\nX: " + QByteArray(80, 'a'), limits).first,
              Status::headerTooLarge);
    EXPECT_EQ(parseAll("GET /health HTTP/1.1\r\nX: " + QByteArray(80, 'a') + "\r\n\r\n", limits).first,
              Status::headerTooLarge);
    // The 33 bytes of this request fit within the limit of 64.
    EXPECT_EQ(parseAll(healthRequest, limits).first, Status::complete);
}

TEST(HttpRequestParser, header_lines_keep_colons_skip_empty_values_and_let_the_later_win) {
    // A line is split at its first colon, so 12:30:00 stays whole. "Empty:" and "no colon" are
    // passed over without making the request malformed. Names are stored in lower case, which is
    // why the two authorization lines meet under one key, and two headers remain of five lines.
    // The method's case and the query are kept as sent.
    const auto [status, request] =
        parseAll("get /a?b=1 HTTP/1.1\r\nX-Time: 12:30:00\r\nEmpty:\r\nno colon\r\n"
                 "Authorization: Bearer a\r\nauthorization:  Bearer b \r\n\r\n");
    ASSERT_EQ(status, Status::complete);
    EXPECT_EQ(request.method, QStringLiteral("get"));
    EXPECT_EQ(request.path, QStringLiteral("/a?b=1"));
    EXPECT_EQ(request.headers.value("x-time"), QStringLiteral("12:30:00"));
    EXPECT_FALSE(request.headers.contains("empty"));
    EXPECT_EQ(request.headers.value("authorization"), QStringLiteral("Bearer b"));
    EXPECT_EQ(request.headers.size(), 2);
}

TEST(HttpRequestParser, keeps_the_declared_body_and_drops_a_pipelined_request) {
    const auto [status, request] =
        parseAll("POST /capture HTTP/1.1\r\nContent-Length: 2\r\n\r\nabGET /health HTTP/1.1\r\n\r\n");
    ASSERT_EQ(status, Status::complete);
    EXPECT_EQ(request.body, QByteArray("ab"));
}

TEST(HttpRequestParser, malformed_requests_are_refused_once_the_header_is_complete) {
    EXPECT_EQ(parseAll("GET\r\n\r\n").first, Status::malformed);
    // A declared body does not change the outcome: the bad request line is reported at once, with
    // none of the 10 bytes waited for.
    EXPECT_EQ(parseAll("GET\r\nContent-Length: 10\r\n\r\n").first, Status::malformed);
    // The bytes ff and fe cannot occur in UTF-8, so the path cannot be decoded.
    EXPECT_EQ(parseAll("GET /\xff\xfe HTTP/1.1\r\n\r\n").first, Status::malformed);
    // Bare line feeds never end the header.
    EXPECT_EQ(parseAll("GET /health HTTP/1.1\n\n").first, Status::incomplete);
}

TEST(HttpRequestParser, tells_once_the_header_is_read_whether_the_client_waits_to_continue) {
    // Name and value match in any letter case and with trailing space, but the name must match
    // whole: X-Expect does not count.
    const QList<std::pair<QByteArray, bool>> cases{
        {"Expect: 100-continue", true}, {"EXPECT:100-Continue ", true}, {"Expect: 200-ok", false},
        {"X-Expect: 100-continue", false}, {"Host: x", false},
    };
    for (const auto &[header, expected] : cases) {
        HttpRequestParser parser;
        // The header is cut just before its closing line ends. The Expect line is already in, yet
        // expectsContinue must stay false until the header is complete.
        EXPECT_EQ(parser.append("POST /capture HTTP/1.1\r\nContent-Length: 5\r\n" + header), Status::incomplete);
        EXPECT_FALSE(parser.expectsContinue()) << header.toStdString();
        EXPECT_EQ(parser.append("\r\n\r\n"), Status::headerComplete);
        EXPECT_EQ(parser.expectsContinue(), expected) << header.toStdString();
    }
}
