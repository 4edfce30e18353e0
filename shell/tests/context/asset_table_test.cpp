/*
 * Checks the asset table: how paths become lookup keys, how brotli streams are expanded or
 * refused, and that the table compiled into the program matches the web build folder named by
 * BRISEL_WEB_DIST, file for file and byte for byte. The script hash list is compared with SHA-256
 * sources computed here from those same files in sorted path order. The per-page hash list is
 * shown to put the script hashes first and a page's own hashes after them.
 */
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "context/asset_table.hpp"
#include "test_support.hpp"

namespace brisel::context {
namespace {

namespace fs = std::filesystem;

// Keys always start with one slash, use forward slashes only, and drop empty and "." parts and a
// trailing slash; an empty path becomes the root key "/".
TEST(AssetKey, NormalisesSeparatorsAndComponents) {
    struct Case {
        std::string_view path;
        std::string_view key;
    };
    // Each case also shows one rule on its own: backslashes become slashes, "//" and "/./"
    // collapse, and a leading "./" vanishes before the slash is added.
    const Case cases[] = {
        {"assets/app.js", "/assets/app.js"},
        {"\\assets\\app.js", "/assets/app.js"},
        {"/assets//./app.js", "/assets/app.js"},
        {"assets/app.js/", "/assets/app.js"},
        {"index.html", "/index.html"},
        {"./a\\b/./c", "/a/b/c"},
        {"", "/"},
    };
    for (const Case& c : cases) {
        // Streaming the input path makes a failing case name itself in the test output.
        EXPECT_EQ(asset_key(c.path), c.key) << c.path;
    }
}

TEST(ExpandBrotli, RejectsTruncatedCorruptAndTrailingBytes) {
    // 20000 repeated bytes compress to a short stream, so halving it below still cuts well inside
    // the data; with the 4-byte tail the expanded size must be 20004.
    const std::string text(20000, 'x');
    auto stream = testing::brotli(text + "tail");
    const auto whole = expand_brotli(stream);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->size(), text.size() + 4);

    auto truncated = stream;
    // A stream cut in half has no end marker, so expansion must fail instead of returning what was
    // decoded so far.
    truncated.resize(truncated.size() / 2);
    EXPECT_FALSE(expand_brotli(truncated));

    auto trailing = stream;
    // One byte after a complete stream must also fail, so an expanded asset is only ever the whole
    // input.
    trailing.push_back(0);
    EXPECT_FALSE(expand_brotli(trailing));

    const std::vector<std::uint8_t> garbage{0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_FALSE(expand_brotli(garbage));
    // An empty input is refused like garbage instead of being read as an empty asset.
    EXPECT_FALSE(expand_brotli({}));
}

// Reads the whole file as raw bytes; binary mode keeps line endings unchanged so the comparison
// with the expanded asset is exact.
std::vector<std::uint8_t> read_file(const fs::path& file) {
    std::ifstream in{file, std::ios::binary};
    return {std::istreambuf_iterator<char>{in}, {}};
}

// The compiled table against the folder it was built from: same entries, every one expands to its file.
TEST(CompiledAssetTable, HoldsEveryBuiltFileAndExpandsItExactly) {
    const fs::path root{BRISEL_WEB_DIST};
    const AssetTable table = compiled_asset_table();
    std::set<std::string> expected;
    for (const auto& item : fs::recursive_directory_iterator{root}) {
        if (!item.is_regular_file()) {
            continue;
        }
        // Builds the same key form that asset_key produces, for example "<root>/assets/app.js"
        // becomes "/assets/app.js"; generic_string uses forward slashes on every platform.
        const std::string key = "/" + item.path().lexically_relative(root).generic_string();
        expected.insert(key);
        const auto bytes = table.get(key);
        ASSERT_TRUE(bytes) << key;
        EXPECT_TRUE(*bytes == read_file(item.path())) << key;
    }
    std::set<std::string> stored;
    for (const AssetEntry& entry : table.entries()) {
        stored.emplace(entry.path);
    }
    // Comparing the two sets catches entries in either direction: a built file missing from the
    // table, or a stored entry with no file behind it.
    EXPECT_EQ(stored, expected);
    ASSERT_TRUE(expected.contains("/index.html"));
    // Lookups are exact: no case folding and no guessing of extensions.
    EXPECT_FALSE(table.find("/INDEX.html"));
    EXPECT_FALSE(table.find("/index.htm"));
}

TEST(CompiledAssetTable, HashesEveryScriptInPathOrder) {
    const fs::path root{BRISEL_WEB_DIST};
    std::vector<std::pair<std::string, std::string>> scripts; // entry path, hash source
    for (const auto& item : fs::recursive_directory_iterator{root}) {
        const std::string key = "/" + item.path().lexically_relative(root).generic_string();
        // Only regular files ending in ".js" or ".mjs" are hashed; the key is built first so the
        // extension test sees the forward-slash form.
        if (item.is_regular_file() && (key.ends_with(".js") || key.ends_with(".mjs"))) {
            const auto bytes = read_file(item.path());
            scripts.emplace_back(key,
                                 testing::sha256_source({reinterpret_cast<const char*>(bytes.data()), bytes.size()}));
        }
    }
    // Pairs sort by entry path first, which gives the order the table is expected to keep its
    // script hashes in.
    std::ranges::sort(scripts);
    ASSERT_FALSE(scripts.empty());

    const AssetTable table = compiled_asset_table();
    ASSERT_EQ(table.script_hashes().size(), scripts.size());
    for (std::size_t i = 0; i < scripts.size(); ++i) {
        EXPECT_EQ(table.script_hashes()[i].text, scripts[i].second) << scripts[i].first;
        EXPECT_EQ(table.script_hashes()[i].kind, HashKind::Script);
        // 53 characters are "'sha256-" (8), the 44-character base64 of a 32-byte digest, and the
        // closing quote.
        EXPECT_EQ(table.script_hashes()[i].text.size(), 53u);
    }
    EXPECT_EQ(table.hashes_for_page("/index.html").size(), scripts.size());
    // A page with no hashes of its own still gets every script hash, so an unknown page path does
    // not lose them.
    EXPECT_EQ(table.hashes_for_page("/nowhere.html").size(), scripts.size());
}

TEST(AssetTable, PageHashesFollowTheScriptHashes) {
    const std::vector<HashSource> scripts{{HashKind::Script, "'sha256-a'"}, {HashKind::Script, "'sha256-b'"}};
    static const HashSource page_own[] = {{HashKind::Style, "'sha256-s'"}};
    // A table built by hand with no entries, two script hashes and one page entry holding a style
    // hash.
    const AssetTable table{{}, scripts, {{"/page.html", page_own}}};
    const auto hashes = table.hashes_for_page("/page.html");
    // Two script hashes plus the page's one style hash give 3; the first is a script hash and the
    // last is the page's own.
    ASSERT_EQ(hashes.size(), 3u);
    EXPECT_EQ(hashes[0].text, "'sha256-a'");
    EXPECT_EQ(hashes[2].text, "'sha256-s'");
    EXPECT_EQ(table.hashes_for_page("/other.html").size(), 2u);
}

} // namespace
} // namespace brisel::context
