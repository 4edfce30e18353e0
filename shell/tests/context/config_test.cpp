/*
 * Checks the application context built once from the compiled asset table: its identity, window,
 * package and build settings, the exact security policy, the policy served with the index page,
 * the updater settings and the window icon pixels. Every test reads the same context through
 * context(), so none of them may change it. The served policy is compared with the table's script
 * hashes so that the stored policy and the hashes it gets on serving stay in step.
 */
#include <regex>
#include <string>

#include <gtest/gtest.h>
#include <sodium.h>

#include "context/app_context.hpp"
#include "context/asset_serving.hpp"
#include "context/window_icon.hpp"

namespace brisel::context {
namespace {

// Built on first use and kept for the whole test run, so the asset table is expanded only once.
const AppContext& context() {
    static const AppContext built = build_app_context(compiled_asset_table());
    return built;
}

TEST(Configuration, IdentityWindowAndPackage) {
    const AppConfig& config = context().config;
    EXPECT_EQ(config.identity.product_name, "Brisel PDF Quenfor");
    EXPECT_EQ(config.identity.version, "2.2.3");
    // Needs a lowercase first part followed by at least two more dotted parts, each starting with
    // a letter.
    EXPECT_TRUE(std::regex_match(config.identity.identifier, std::regex{R"([a-z]+(\.[a-z][a-z0-9]*){2,})"}))
        << config.identity.identifier;
    EXPECT_TRUE(config.identity.identifier.ends_with(".brisel"));

    ASSERT_EQ(config.windows.size(), 1u);
    const WindowConfig& window = config.windows.front();
    EXPECT_EQ(window.label, "main");
    EXPECT_EQ(window.page, "index.html");
    EXPECT_EQ(window.title, "Brisel PDF - Quenfor");
    EXPECT_EQ(std::pair(window.width, window.height), std::pair(1280, 820));
    EXPECT_EQ(std::pair(window.min_width, window.min_height), std::pair(900, 600));
    EXPECT_TRUE(window.resizable);

    const PackageInfo& package = context().package;
    EXPECT_EQ(package.name, "Brisel PDF Quenfor");
    // The package version is compared parsed, with empty pre-release and build parts, not as text.
    EXPECT_EQ(package.version, (SemanticVersion{2, 2, 3, {}, {}}));
    EXPECT_EQ(package.authors, "Quenfor");
    EXPECT_EQ(package.description, "Brisel e anotador local de PDFs do Quenfor");
    EXPECT_EQ(package.package_name, "brisel-pdf-quenfor");

    EXPECT_EQ(config.build.dev_server.host, "127.0.0.1");
    EXPECT_EQ(config.build.dev_server.port, 8765);
    // Five icon files are configured for the window.
    EXPECT_EQ(config.icon_files.size(), 5u);
}

TEST(Configuration, SecurityPolicyAllowsWasmAndTheCommandChannelButNoSockets) {
    const std::string& policy = context().config.security.content_security_policy;
    EXPECT_EQ(policy, "default-src 'self'; img-src 'self' asset: data: blob:; style-src 'self' 'unsafe-inline'; "
                      "script-src 'self' 'wasm-unsafe-eval'; worker-src 'self' blob:; connect-src 'self' ipc: "
                      "http://ipc.localhost");
    // No "ws:" source anywhere in the policy means no WebSocket connection is allowed.
    EXPECT_EQ(policy.find("ws:"), std::string::npos);
}

TEST(Configuration, ServedIndexPolicyNamesEveryScriptOnceInOrder) {
    // Serving "/" is expected to give the index page together with a policy that has its hashes
    // added.
    const auto served = serve_asset(*context().assets, context().config.security.content_security_policy, "/");
    ASSERT_TRUE(served);
    const std::string& policy = *served->content_security_policy;
    const std::size_t start = policy.find("script-src ");
    ASSERT_NE(start, std::string::npos);
    // The directive runs up to the next ';'; when script-src is the last directive find returns
    // npos and substr takes the rest of the policy.
    const std::string directive = policy.substr(start, policy.find(';', start) - start);

    // The expected directive is the stored sources followed by every script hash, each once and in
    // the table's order.
    std::string expected = "script-src 'self' 'wasm-unsafe-eval'";
    for (const HashSource& hash : context().assets->script_hashes()) {
        expected += " " + std::string{hash.text};
    }
    EXPECT_EQ(directive, expected);
    EXPECT_TRUE(std::regex_match(directive,
                                 std::regex{R"(script-src 'self' 'wasm-unsafe-eval'( 'sha256-[A-Za-z0-9+/]{43}=')+)"}));
    // Style hashes are not expected here: style-src keeps 'unsafe-inline' and ends at its
    // semicolon.
    EXPECT_NE(policy.find("style-src 'self' 'unsafe-inline';"), std::string::npos);
}

TEST(Configuration, UpdaterSettingsHoldEndpointThenKey) {
    const auto& updater = context().config.updater;
    ASSERT_EQ(updater.size(), 2u);
    // The updater settings keep their key order, so "endpoints" must come before "pubkey".
    EXPECT_EQ(updater.begin().key(), "endpoints");
    ASSERT_EQ(updater["endpoints"].size(), 1u);
    const std::string endpoint = updater["endpoints"][0];
    EXPECT_TRUE(endpoint.starts_with("https://"));
    EXPECT_TRUE(endpoint.ends_with("/updates/latest.json"));
    // The endpoint contains neither '?' nor '{', so it is used as a fixed address.
    EXPECT_EQ(endpoint.find_first_of("?{"), std::string::npos);

    const std::string key = updater["pubkey"];
    // 152 base64 characters decode to at most 114 bytes, so a buffer of the text's own size is
    // always large enough.
    ASSERT_EQ(key.size(), 152u);
    std::string decoded(key.size(), '\0');
    std::size_t decoded_size = 0;
    ASSERT_EQ(sodium_base642bin(reinterpret_cast<unsigned char*>(decoded.data()), decoded.size(), key.c_str(),
                                key.size(), nullptr, &decoded_size, nullptr, sodium_base64_VARIANT_ORIGINAL),
              0);
    // sodium_base642bin reports the decoded length separately; trimming to it drops the unused
    // zero bytes.
    decoded.resize(decoded_size);
    // The decoded key must be one comment line, then "RW" and 54 base64 characters, then a final
    // line feed.
    EXPECT_TRUE(std::regex_match(decoded, std::regex{"untrusted comment: [^\n]*\nRW[A-Za-z0-9+/]{54}\n"})) << decoded;
}

TEST(WindowIcon, IsA32PixelRoundedPictureWithThePage) {
    const auto pixels = context().window_icon;
    // 32 by 32 pixels at 4 bytes each (red, green, blue, alpha) give 4096 bytes.
    ASSERT_EQ(pixels.size(), 4096u);
    EXPECT_EQ(pixels.data(), window_icon_pixels().data()); // shared constant data, not a copy
    // Pixel (x, y) starts at byte (y * 32 + x) * 4; for example pixel(6, 15) starts at byte 1944.
    const auto pixel = [&](int x, int y) { return pixels.subspan(static_cast<std::size_t>((y * 32 + x) * 4), 4); };
    EXPECT_EQ(pixel(0, 0)[3], 0); // rounded corners are transparent
    EXPECT_EQ(pixel(31, 31)[3], 0);
    EXPECT_EQ(pixel(16, 0)[3], 255); // the edges between them are opaque
    const auto top_left = pixel(2, 2);
    const auto bottom_right = pixel(29, 29);
    EXPECT_GT(top_left[2], bottom_right[2]); // blue fades to navy
    const auto band = pixel(6, 15);
    // A pixel in the middle band must hold exactly these red, green and blue values.
    EXPECT_EQ((std::array{band[0], band[1], band[2]}), (std::array<std::uint8_t, 3>{0xdc, 0x26, 0x26}));
}

} // namespace
} // namespace brisel::context
