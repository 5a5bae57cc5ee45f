/*
 * Holds isPlainEncodedUrl() against QUrl: an address the function accepts must also pass QUrl's
 * strict parser and come back as the same text. The reverse is not required, so it may refuse
 * addresses that QUrl would keep. A fixed list pins both answers, then a sweep over single
 * characters and a run of random addresses check the one-way rule. Both of these also count
 * accepted addresses, because a function that refused everything would otherwise pass.
 */
#include "storage/plainurltext.h"

#include <QUrl>

#include <gtest/gtest.h>

#include <random>
#include <string>

using namespace tarvel;

namespace {

// What a library open did with every stored address before: QUrl reads it strictly and keeps the stored
// text only when it writes it back unchanged.
bool qurlKeepsTheText(const std::string &text) {
    const QString stored = QString::fromUtf8(text.data(), qsizetype(text.size()));
    const QUrl url(stored, QUrl::StrictMode);
    return url.isValid() && !url.isEmpty() && url.toString(QUrl::FullyEncoded) == stored;
}

bool isPlain(const std::string &text) {
    return isPlainEncodedUrl(QByteArrayView(text.data(), qsizetype(text.size())));
}

struct UrlCase {
    const char *text;
    bool plain;
};

// Found by gtest when it prints a parameter, which would otherwise appear as raw bytes.
void PrintTo(const UrlCase &c, std::ostream *out) {
    *out << '"' << c.text << '"';
}

class PlainUrlText : public ::testing::TestWithParam<UrlCase> {};

TEST_P(PlainUrlText, is_recognised_only_where_qurl_keeps_the_text) {
    const UrlCase &c = GetParam();
    EXPECT_EQ(isPlain(c.text), c.plain) << c.text;
    // Refused addresses are not put to QUrl, because it may well keep some of them.
    if (c.plain) {
        EXPECT_TRUE(qurlKeepsTheText(c.text)) << c.text;
    }
}

// Many refused addresses sit just beside an accepted one: port 8080 passes but 080 and 65536 do
// not, %20 passes but %7E does not, and a "?" may follow the "#" but a second "#" may not.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlainUrlText,
    ::testing::Values(
        UrlCase{"https://shop.example.com/checkout?step=1", true}, UrlCase{"https://example.com", true},
        UrlCase{"https://example.com/", true}, UrlCase{"http://localhost:8080/a/b;c=d?x=1&y=2#top", true},
        UrlCase{"https://example.com/a%20path?q=%22quoted%22", true},
        UrlCase{"https://example.com/?next=/a/b?c#frag?x", true},
        UrlCase{"https://example.com/a/../b/./c", true},
        UrlCase{"https://de.wikipedia.org/wiki/M%C3%BCnchen", false}, // QUrl decides
        UrlCase{"HTTPS://example.com/", false}, UrlCase{"https://Example.com/", false},
        UrlCase{"https://example.com/a path", false}, UrlCase{"https://example.com/%7e", false},
        UrlCase{"https://example.com/%7E", false}, UrlCase{"https://example.com/%2f", false},
        UrlCase{"https://example.com/%", false}, UrlCase{"https://example.com/a#b#c", false},
        UrlCase{"https://example.com:080/", false}, UrlCase{"https://example.com:65536/", false},
        UrlCase{"https://example.com:/", false}, UrlCase{"https://user@example.com/", false},
        UrlCase{"https://127.0.0.1/", false}, UrlCase{"https://xn--bcher-kva.example/", false},
        UrlCase{"https://-example.com/", false}, UrlCase{"https://example..com/", false},
        UrlCase{"https://[::1]/", false}, UrlCase{"https:///path", false},
        UrlCase{"mailto:someone@example.com", false}, UrlCase{"file:///tmp/a", false},
        UrlCase{"not a url", false}, UrlCase{"", false}, UrlCase{"://example.com", false},
        UrlCase{"1http://example.com", false}, UrlCase{"https://example.com/caf\xC3\xA9", false}));

// Every ASCII character, plain and percent-encoded in either case, in each part of an address.
TEST(PlainUrlTextCharacters, each_ascii_character_in_each_part_is_recognised_only_where_qurl_keeps_it) {
    int recognised = 0;
    for (int code = 0; code < 256; ++code) {
        const std::string character(1, char(code));
        // Room for the percent sign, two hex digits and the closing zero, which is enough as the
        // code stays below 256.
        char upper[4];
        char lower[4];
        std::snprintf(upper, sizeof upper, "%%%02X", code);
        std::snprintf(lower, sizeof lower, "%%%02x", code);
        for (const std::string &piece : {character, std::string(upper), std::string(lower)}) {
            // The prefixes place the piece in the path, query, fragment, host and port in turn.
            for (const char *prefix :
                 {"https://example.com/a", "https://example.com/?q=", "https://example.com/#f",
                  "https://example.com", "https://example.com:8"}) {
                const std::string text = prefix + piece + "b";
                if (!isPlain(text))
                    continue;
                ++recognised;
                EXPECT_TRUE(qurlKeepsTheText(text)) << text;
            }
        }
    }
    EXPECT_GT(recognised, 200);
}

// Addresses put together at random from pieces near the edges of the plain form.
TEST(PlainUrlTextCharacters, addresses_made_at_random_are_recognised_only_where_qurl_keeps_them) {
    // The plain choices come several times over, so that many addresses are plain but for one piece.
    const std::vector<std::string> schemes{"https", "https",   "https", "http", "HTTP",
                                           "ftp",   "a+b.c-d", "1x",    "",     "h_t"};
    const std::vector<std::string> separators{"://", "://", "://", "://", "://", ":/", ":", "//"};
    const std::vector<std::string> labels{"example", "com", "shop",    "a-b",           "x",  "www",
                                          "example", "com", "EXAMPLE", "xn--bcher-kva", "-a", "a-",
                                          "127",     "0",   "",        "b\xC3\xBC"};
    const std::vector<std::string> ports{"",     "",       "",       "",  "",   ":80",
                                         ":080", ":65535", ":65536", ":", ":0", ":1a"};
    const std::string plainCharacters = "abcXYZ0189-._~!$&'()*+,;=:@/?#";
    const std::string otherCharacters = "%[]{}|\\^`\"<> \t\x7F\x80\xC3\xA9";
    // The fixed seed repeats the same numbers in each run, so a failure can be reproduced.
    std::mt19937 random(20250301);
    const auto pick = [&](const auto &list) {
        return list[random() % list.size()];
    };
    int recognised = 0;
    for (int round = 0; round < 200'000; ++round) {
        std::string text = pick(schemes) + pick(separators);
        // Makes one to four labels with a dot after each but the last: a start value of 2 gives
        // three labels, as in "shop.example.com".
        for (int label = int(random() % 4); label >= 0; --label)
            text += pick(labels) + (label > 0 ? "." : "");
        text += pick(ports);
        for (int length = int(random() % 12); length > 0; --length) {
            // Of 16 equally likely kinds, one is an encoded byte, one an odd character and 14 are
            // plain, so many addresses stay acceptable.
            const unsigned kind = random() % 16;
            if (kind == 0) {
                char encoded[4];
                std::snprintf(encoded, sizeof encoded, random() % 2 ? "%%%02X" : "%%%02x",
                              unsigned(random() % 256));
                text += encoded;
            } else if (kind == 1) {
                // Picks single bytes, so the two bytes of a UTF-8 character can also turn up
                // alone.
                text += pick(otherCharacters);
            } else {
                text += pick(plainCharacters);
            }
        }
        if (!isPlain(text))
            continue;
        ++recognised;
        EXPECT_TRUE(qurlKeepsTheText(text)) << text;
    }
    EXPECT_GT(recognised, 1000);
}

} // namespace
