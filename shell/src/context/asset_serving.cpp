/*
 * Answers a request path from the asset table. serve_asset decodes the path, tries a fixed list of
 * entry keys, and stops at the first entry that expands. It sets that entry's content type through
 * content_type_for. For ".html" keys it also replaces the body with its valid-UTF-8 form and
 * attaches the policy that complete_policy builds from the page's hash sources.
 */
#include "context/asset_serving.hpp"

#include <algorithm>
#include <array>

#include "base/text.hpp"
#include "context/content_security_policy.hpp"

namespace brisel::context {

namespace {

// This is both the page served for an empty path and the last fallback key for every request.
constexpr std::string_view kIndexPage = "index.html";

struct Signature {
    std::string_view magic;
    std::size_t offset;
    std::string_view content_type;
};

// Binary formats that a file's first bytes reveal. Text formats are told by their extension.
constexpr std::array kSignatures{
    Signature{"\x89PNG\r\n\x1A\n", 0, "image/png"},
    Signature{"\xFF\xD8\xFF", 0, "image/jpeg"},
    Signature{"GIF8", 0, "image/gif"},
    Signature{"WEBP", 8, "image/webp"},
    Signature{"%PDF-", 0, "application/pdf"},
    Signature{std::string_view{"\0asm", 4}, 0, "application/wasm"},
    Signature{"wOFF", 0, "font/woff"},
    Signature{"wOF2", 0, "font/woff2"},
    Signature{"OTTO", 0, "font/otf"},
    Signature{std::string_view{"\0\1\0\0", 4}, 0, "font/ttf"},
    Signature{std::string_view{"\0\0\1\0", 4}, 0, "image/vnd.microsoft.icon"},
    Signature{"\x1F\x8B", 0, "application/gzip"},
    Signature{"PK\x03\x04", 0, "application/zip"},
};

struct ExtensionType {
    std::string_view extension;
    std::string_view content_type;
};

constexpr std::array kExtensionTypes{
    ExtensionType{"js", "text/javascript"},
    ExtensionType{"mjs", "text/javascript"},
    ExtensionType{"css", "text/css"},
    ExtensionType{"html", "text/html"},
    ExtensionType{"json", "application/json"},
    ExtensionType{"svg", "image/svg+xml"},
    ExtensionType{"ico", "image/vnd.microsoft.icon"},
    ExtensionType{"txt", "text/plain"},
    ExtensionType{"bin", "application/octet-stream"},
};

// The extension is what follows the last dot of the last path component: "a/b.tar.gz" gives "gz",
// "dir.v2/file" gives empty, and ".hidden" gives "hidden".
std::string_view extension_of(std::string_view path) {
    const std::size_t slash = path.find_last_of('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.find_last_of('.');
    return dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
}

// Only the first 16 bytes are compared. The size check keeps substr from throwing on a short body,
// so a 4-byte signature at offset 8 needs at least 12 bytes. Signatures are tried in table order
// and the first match wins.
std::optional<std::string_view> sniffed_type(std::span<const std::uint8_t> body) {
    const std::string_view head{reinterpret_cast<const char*>(body.data()), std::min<std::size_t>(body.size(), 16)};
    for (const Signature& signature : kSignatures) {
        if (head.size() >= signature.offset + signature.magic.size() &&
            head.substr(signature.offset, signature.magic.size()) == signature.magic) {
            return signature.content_type;
        }
    }
    return std::nullopt;
}

} // namespace

std::string percent_decode_lossy(std::string_view text) {
    return make_valid_utf8(percent_decode(text, PlusSign::Literal));
}

std::string content_type_for(std::string_view path, std::span<const std::uint8_t> body) {
    const std::string_view extension = extension_of(path);
    // Skipping the sniff keeps an .svg entry image/svg+xml even when its first bytes match a
    // signature such as gzip's.
    if (extension != "svg") {
        if (const auto sniffed = sniffed_type(body)) {
            return std::string{*sniffed};
        }
    }
    // A key without an extension, such as "/LICENSE", is served as raw bytes unless its first
    // bytes were recognised.
    if (extension.empty()) {
        return "application/octet-stream";
    }
    // The lookup is case-sensitive, so "JS" does not match "js".
    const auto known = std::ranges::find(kExtensionTypes, extension, &ExtensionType::extension);
    return std::string{known != kExtensionTypes.end() ? known->content_type : "text/html"};
}

std::optional<ServedAsset> serve_asset(const AssetTable& table, std::string_view configured_policy,
                                       std::string_view request_path) {
    // Only one trailing slash is removed here; asset_key later drops any further empty components.
    // Example: "/docs/" ends up as "docs", giving the keys "/docs", "/docs.html",
    // "/docs/index.html" and "/index.html".
    if (request_path.ends_with('/')) {
        request_path.remove_suffix(1);
    }
    std::string path = percent_decode_lossy(request_path);
    if (path.empty()) {
        path = kIndexPage;
    } else if (path.front() == '/') {
        path.erase(0, 1);
    }
    // The last candidate makes every unmatched path fall back to the index page, so nothing is
    // returned only when the index itself is absent or does not expand.
    const std::array candidates{asset_key(path), asset_key(path + ".html"), asset_key(path + "/index.html"),
                                asset_key(kIndexPage)};
    for (const std::string& key : candidates) {
        // A key whose stream fails to expand is treated like a missing key, and the next candidate
        // is tried.
        std::optional<Bytes> body = table.get(key);
        if (!body) {
            continue;
        }
        ServedAsset served{.key = key, .body = std::move(*body), .content_type = {}, .content_security_policy = {}};
        served.content_type = content_type_for(key, served.body);
        if (key.ends_with(".html")) {
            const std::string page =
                make_valid_utf8({reinterpret_cast<const char*>(served.body.data()), served.body.size()});
            served.body.assign(page.begin(), page.end());
            served.content_security_policy = complete_policy(configured_policy, table.hashes_for_page(key));
        }
        return served;
    }
    return std::nullopt;
}

} // namespace brisel::context
