/*
 * Checks that OptionalUrl stands in for an optional QUrl while also offering the URL's fully
 * encoded text. The first test takes a range of addresses through construction, comparison and
 * re-creation from the encoded text; the second fixes the line between no URL and an empty one.
 */
#include "model/optionalurl.h"

#include <gtest/gtest.h>

using namespace tarvel;

namespace {

// Addresses as pages and files give them, some with parts QUrl encodes or normalises.
const char *const addresses[] = {
    "https://example.com/shop?page=2",
    "https://example.com/a path?q=1",
    "HTTPS://Example.COM:8443/Ä/ü?x=a%20b&y=ö#Top",
    "http://user:secret@[::1]:8080/p;q?r#s",
    "https://bücher.example/straße",
    "file:///Users/me/Pictures/Logo.png",
    "mailto:someone@example.com",
    "https://example.com/?",
    "https://example.com/#",
    "https://example.com",
};

} // namespace

TEST(OptionalUrl, holds_the_same_url_as_the_qurl_it_was_made_from) {
    for (const char *text : addresses) {
        SCOPED_TRACE(text);
        const QUrl url(QString::fromUtf8(text));
        // Guards the table: an address QUrl cannot read would make the comparisons below say
        // little.
        ASSERT_TRUE(url.isValid());
        const OptionalUrl held(url);
        EXPECT_TRUE(held.has_value());
        EXPECT_EQ(held.value(), url);
        EXPECT_EQ(held.encodedText(), url.toString(QUrl::FullyEncoded));
        EXPECT_TRUE(held == url);
        EXPECT_TRUE(held == std::optional<QUrl>(url));
        EXPECT_EQ(held.toOptional(), std::optional<QUrl>(url));
        // Made again from its own encoded text, as the database reads it back.
        EXPECT_EQ(OptionalUrl::fromEncodedText(held.encodedText()), held);
        // Equal values must hash alike, or a URL rebuilt from its text would not be found in a
        // hashed container.
        EXPECT_EQ(qHash(OptionalUrl::fromEncodedText(held.encodedText())), qHash(held));
    }
}

TEST(OptionalUrl, different_urls_differ_and_an_empty_url_is_not_no_url) {
    const OptionalUrl none;
    // Built from an empty QUrl, this still counts as holding a value. Only std::nullopt, an empty
    // optional or default construction gives the state of none.
    const OptionalUrl empty{QUrl()};
    EXPECT_FALSE(none.has_value());
    EXPECT_FALSE(bool(none));
    EXPECT_EQ(none.toOptional(), std::nullopt);
    EXPECT_TRUE(empty.has_value());
    EXPECT_EQ(empty.value(), QUrl());
    EXPECT_NE(none, empty);
    EXPECT_TRUE(none == std::optional<QUrl>());
    EXPECT_FALSE(empty == std::optional<QUrl>());
    EXPECT_FALSE(none == QUrl());
    EXPECT_EQ(OptionalUrl(std::nullopt), none);
    EXPECT_EQ(OptionalUrl(std::optional<QUrl>()), none);
    // Empty text means an empty URL, not a missing one, so a caller that reads text must represent
    // absence by some other means.
    EXPECT_EQ(OptionalUrl::fromEncodedText(QString()), empty);

    const OptionalUrl page{QUrl(QStringLiteral("https://example.com/shop?page=2"))};
    EXPECT_NE(page, OptionalUrl(QUrl(QStringLiteral("https://example.com/shop?page=3"))));
    EXPECT_NE(page, none);
    EXPECT_FALSE(page == QUrl(QStringLiteral("https://example.com/shop")));
    // Texts that QUrl reads as the same address hold the same URL.
    EXPECT_EQ(page, OptionalUrl(QUrl(QStringLiteral("HTTPS://EXAMPLE.com/shop?page=2"))));
}
