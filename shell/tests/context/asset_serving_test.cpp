/*
 * Tests serve_asset and percent_decode_lossy against asset tables built from brotli-compressed
 * texts. TableFixture compresses each text, keeps each path and stream at a fixed heap address for
 * the table's lifetime, and can cut a stream short so it cannot be expanded. The shared site table
 * drives the checks of request fallbacks, content types and which responses carry a policy.
 * Smaller tables isolate fallthrough past a corrupt entry, failure when the index is missing, and
 * replacement of invalid UTF-8 in pages.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "context/asset_serving.hpp"
#include "test_support.hpp"

namespace brisel::context {
namespace {

// The base policy; pages are expected to carry it with the table's script hash sources appended.
constexpr std::string_view kPolicy = "default-src 'self'; script-src 'self'";

/// A small table built on the spot: each entry is a real brotli stream of its text, unless marked corrupt.
class TableFixture {
public:
    struct File {
        std::string path;
        std::string text;
        bool corrupt{false};
    };

    explicit TableFixture(const std::vector<File>& files) {
        std::vector<AssetEntry> entries;
        for (const File& file : files) {
            auto stream = testing::brotli(file.text);
            if (file.corrupt) {
                // Dropping the last byte leaves an incomplete stream, which serving treats as an
                // absent entry.
                stream.resize(stream.size() - 1);
            }
            // Each string and byte vector sits in its own unique_ptr, so growing m_paths or
            // m_streams moves only pointers, and the objects named in entries never move.
            m_paths.push_back(std::make_unique<std::string>(file.path));
            m_streams.push_back(std::make_unique<std::vector<std::uint8_t>>(std::move(stream)));
            entries.push_back({*m_paths.back(), *m_streams.back()});
        }
        // Two script hash sources and no per-page hashes; the completed policy in the page test is
        // built from exactly these two.
        m_table = std::make_unique<AssetTable>(
            std::move(entries),
            std::vector<HashSource>{{HashKind::Script, "'sha256-one'"}, {HashKind::Script, "'sha256-two'"}},
            std::vector<PageHashes>{});
    }

    [[nodiscard]] const AssetTable& table() const { return *m_table; }

private:
    std::vector<std::unique_ptr<std::string>> m_paths;
    std::vector<std::unique_ptr<std::vector<std::uint8_t>>> m_streams;
    std::unique_ptr<AssetTable> m_table;
};

std::string text_of(const Bytes& bytes) { return {bytes.begin(), bytes.end()}; }

// The explicit length 8 is needed because the text starts with a NUL, which would otherwise end
// the string at once.
const std::string kWasm{"\0asm\1\0\0\0", 8};

// A function-local static builds the shared table once, on first use, for every test in the file.
const TableFixture& site() {
    static const TableFixture fixture{{
        {"/index.html", "<!DOCTYPE html><p>index</p>"},
        {"/docs.html", "<p>docs</p>"},
        {"/guide/index.html", "<p>guide</p>"},
        {"/assets/app-x1.js", "export const app = 1;"},
        {"/assets/pdf.worker.min-x2.mjs", "self.onmessage = null;"},
        {"/assets/index-x3.css", "body{}"},
        {"/assets/app-x1.js.map", "{}"},
        {"/assets/cursor.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>"},
        {"/assets/data.json", "{\"a\":1}"},
        {"/_headers", "/*\n  X-Frame-Options: DENY\n"},
        {"/pdfjs/wasm/openjpeg.wasm", kWasm},
        {"/pdfjs/standard_fonts/FoxitSans.pfb", "\x80\x01 font"},
        {"/pdfjs/cmaps/Adobe-Japan1-0.bcmap", "\x01 cmap"},
        {"/assets/broken.js", "never served", true},
        {"/notes.txt", "plain"},
        {"/ação.txt", "acentos"},
    }};
    return fixture;
}

// The exact key is tried first, then the key with .html or /index.html added, and otherwise
// /index.html. Requests are percent-decoded, backslashes act as slashes, a trailing slash is
// dropped and matching is case-sensitive. Unknown extensions such as .map, .pfb and .bcmap are
// served as text/html, while /_headers, with no extension, is application/octet-stream.
TEST(ServeAsset, FallbacksAndContentTypes) {
    struct Case {
        std::string_view request;
        std::string_view key;
        std::string_view content_type;
    };
    const Case cases[] = {
        {"/", "/index.html", "text/html"},
        {"", "/index.html", "text/html"},
        {"/index.html", "/index.html", "text/html"},
        {"/missing/page", "/index.html", "text/html"},
        {"/ASSETS/app-x1.js", "/index.html", "text/html"},
        {"/docs", "/docs.html", "text/html"},
        {"/guide", "/guide/index.html", "text/html"},
        {"/guide/", "/guide/index.html", "text/html"},
        {"/assets/app-x1.js", "/assets/app-x1.js", "text/javascript"},
        {"/assets/app-x1.js/", "/assets/app-x1.js", "text/javascript"},
        {"/assets/pdf.worker.min-x2.mjs", "/assets/pdf.worker.min-x2.mjs", "text/javascript"},
        {"/assets/index-x3.css", "/assets/index-x3.css", "text/css"},
        {"/assets/app-x1.js.map", "/assets/app-x1.js.map", "text/html"},
        {"/assets/cursor.svg", "/assets/cursor.svg", "image/svg+xml"},
        {"/assets/data.json", "/assets/data.json", "application/json"},
        {"/_headers", "/_headers", "application/octet-stream"},
        {"/pdfjs/wasm/openjpeg.wasm", "/pdfjs/wasm/openjpeg.wasm", "application/wasm"},
        {"/pdfjs/standard_fonts/FoxitSans.pfb", "/pdfjs/standard_fonts/FoxitSans.pfb", "text/html"},
        {"/pdfjs/cmaps/Adobe-Japan1-0.bcmap", "/pdfjs/cmaps/Adobe-Japan1-0.bcmap", "text/html"},
        {"/notes.txt", "/notes.txt", "text/plain"},
        {"/a%C3%A7%C3%A3o.txt", "/ação.txt", "text/plain"},
        {"/assets%2Fapp-x1.js", "/assets/app-x1.js", "text/javascript"},
        {"/assets\\app-x1.js", "/assets/app-x1.js", "text/javascript"},
        // A stream that does not expand counts as absent: the request falls through to the index page.
        {"/assets/broken.js", "/index.html", "text/html"},
    };
    for (const Case& c : cases) {
        const auto served = serve_asset(site().table(), kPolicy, c.request);
        ASSERT_TRUE(served) << c.request;
        EXPECT_EQ(served->key, c.key) << c.request;
        EXPECT_EQ(served->content_type, c.content_type) << c.request;
        // A policy is present exactly when the served key ends in .html, so fallbacks to the index
        // carry one too.
        EXPECT_EQ(served->content_security_policy.has_value(), c.key.ends_with(".html")) << c.request;
    }
}

TEST(ServeAsset, PagesCarryTheCompletedPolicyAndTheirBytes) {
    const auto served = serve_asset(site().table(), kPolicy, "/");
    ASSERT_TRUE(served);
    EXPECT_EQ(text_of(served->body), "<!DOCTYPE html><p>index</p>");
    // The hash sources are appended to the base policy in table order, each after a single space.
    EXPECT_EQ(served->content_security_policy, "default-src 'self'; script-src 'self' 'sha256-one' 'sha256-two'");
}

// The exact key /page exists but cannot be expanded, so lookup goes on to /page.html rather than
// failing or serving the index.
TEST(ServeAsset, CorruptEntryFallsThroughToTheNextKey) {
    const TableFixture fixture{{
        {"/index.html", "index"},
        {"/page", "corrupt", true},
        {"/page.html", "page"},
    }};
    const auto served = serve_asset(fixture.table(), kPolicy, "/page");
    ASSERT_TRUE(served);
    EXPECT_EQ(served->key, "/page.html");
    EXPECT_EQ(text_of(served->body), "page");
}

// With the index itself corrupt, an unmatched request has nowhere to fall back and yields nothing,
// while an exact match is still served.
TEST(ServeAsset, FailsOnlyWhenEvenTheIndexIsMissing) {
    const TableFixture corrupt_index{{{"/index.html", "index", true}, {"/a.js", "a"}}};
    EXPECT_FALSE(serve_asset(corrupt_index.table(), kPolicy, "/missing"));
    EXPECT_TRUE(serve_asset(corrupt_index.table(), kPolicy, "/a.js"));
}

// Each invalid byte in a page becomes one replacement character, three bytes in UTF-8. This holds
// for the stray \xFF and for the lead byte cut off at the end.
TEST(ServeAsset, InvalidUtf8InPagesBecomesReplacementCharacters) {
    const TableFixture fixture{{{"/index.html", "a\xFF"
                                                "b\xC3"}}};
    const auto served = serve_asset(fixture.table(), kPolicy, "/");
    ASSERT_TRUE(served);
    EXPECT_EQ(text_of(served->body), "a\xEF\xBF\xBD"
                                     "b\xEF\xBF\xBD");
}

// "100%" and "%zz" stay as written because neither has two hex digits after the percent sign.
// Decoded bytes that form no valid UTF-8 become replacement characters: for the surrogate
// sequence, one for each of its three bytes.
TEST(PercentDecode, DecodesEscapesAndReplacesInvalidUtf8) {
    EXPECT_EQ(percent_decode_lossy("a%20b"), "a b");
    EXPECT_EQ(percent_decode_lossy("%E2%80%A6"), "\xE2\x80\xA6");
    EXPECT_EQ(percent_decode_lossy("%FFx"), "\xEF\xBF\xBDx");
    EXPECT_EQ(percent_decode_lossy("100%"), "100%");
    EXPECT_EQ(percent_decode_lossy("%zz"), "%zz");
    EXPECT_EQ(percent_decode_lossy("%ED%A0%80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"); // a lone surrogate
}

} // namespace
} // namespace brisel::context
