/*
 * Checks the parsers of semantic versions and of URLs, with the valid texts and the refused texts
 * each listed in one table.
 */
#include <gtest/gtest.h>

#include "context/version.hpp"

namespace brisel::context {
namespace {

TEST(SemanticVersion, ParsesValidAndRefusesInvalidTexts) {
    const auto version = SemanticVersion::parse("2.2.3");
    ASSERT_TRUE(version);
    EXPECT_EQ(version->major, 2u);
    EXPECT_EQ(version->minor, 2u);
    EXPECT_EQ(version->patch, 3u);
    EXPECT_EQ(version->to_string(), "2.2.3");
    // Pre-release and build parts survive a round trip through parse and to_string unchanged.
    EXPECT_EQ(SemanticVersion::parse("1.0.0-rc.1+build.5")->to_string(), "1.0.0-rc.1+build.5");
    // Refused: missing or extra parts, a non-number, a leading zero, empty parts, an empty
    // pre-release or build after its sign, a "v" prefix and a leading space.
    for (const char* bad : {"", "2.2", "2.2.x", "02.2.3", "2.2.3.4", "2..3", "2.2.3-", "2.2.3+", "v2.2.3", " 2.2.3"}) {
        EXPECT_FALSE(SemanticVersion::parse(bad)) << bad;
    }
}

TEST(Url, ParsesSchemeHostPortAndPath) {
    const auto url = Url::parse("http://127.0.0.1:8765/");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->scheme, "http");
    EXPECT_EQ(url->host, "127.0.0.1");
    EXPECT_EQ(url->port, 8765);
    EXPECT_EQ(url->path, "/");
    // A URL without a path gets "/".
    EXPECT_EQ(Url::parse("https://example.org")->path, "/");
    // Refused: empty text, no scheme, no host, a port above 65535, an empty port and an empty
    // scheme.
    for (const char* bad : {"", "127.0.0.1:8765", "http://", "http://host:99999/", "http://host:/", "://x"}) {
        EXPECT_FALSE(Url::parse(bad)) << bad;
    }
}

} // namespace
} // namespace brisel::context
