#include "context/asset_serving.hpp"

#include <algorithm>
#include <array>

#include "context/content_security_policy.hpp"

namespace brisel::context {

namespace {

constexpr std::string_view k_index_page = "index.html";
constexpr std::string_view k_replacement_character = "\xEF\xBF\xBD";

struct Signature {
    std::string_view magic;
    std::size_t offset;
    std::string_view content_type;
};

// Binary formats that a file's first bytes reveal. Text formats are told by their extension.
constexpr std::array k_signatures{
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

constexpr std::array k_extension_types{
    ExtensionType{"js", "text/javascript"},    ExtensionType{"mjs", "text/javascript"},
    ExtensionType{"css", "text/css"},          ExtensionType{"html", "text/html"},
    ExtensionType{"json", "application/json"}, ExtensionType{"svg", "image/svg+xml"},
    ExtensionType{"ico", "image/vnd.microsoft.icon"}, ExtensionType{"txt", "text/plain"},
    ExtensionType{"bin", "application/octet-stream"},
};

std::string_view extension_of(std::string_view path) {
    const std::size_t slash = path.find_last_of('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.find_last_of('.');
    return dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
}

std::optional<std::string_view> sniffed_type(std::span<const std::uint8_t> body) {
    const std::string_view head{reinterpret_cast<const char*>(body.data()), std::min<std::size_t>(body.size(), 16)};
    for (const Signature& signature : k_signatures) {
        if (head.size() >= signature.offset + signature.magic.size() &&
            head.substr(signature.offset, signature.magic.size()) == signature.magic) {
            return signature.content_type;
        }
    }
    return std::nullopt;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

/// Length of the valid UTF-8 sequence at the start of `text`, or 0 when it is not one.
std::size_t utf8_sequence_length(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead < 0x80) {
        return 1;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (text.size() < length || byte(1) < low || byte(1) > high) {
        return 0;
    }
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xBF) {
            return 0;
        }
    }
    return length;
}

std::string make_valid_utf8(std::string_view text) {
    std::string valid;
    valid.reserve(text.size());
    while (!text.empty()) {
        const std::size_t length = utf8_sequence_length(text);
        if (length == 0) {
            valid += k_replacement_character;
            text.remove_prefix(1);
        } else {
            valid += text.substr(0, length);
            text.remove_prefix(length);
        }
    }
    return valid;
}

} // namespace

std::string percent_decode_lossy(std::string_view text) {
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
            decoded += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
            i += 2;
        } else {
            decoded += text[i];
        }
    }
    return make_valid_utf8(decoded);
}

std::string content_type_for(std::string_view path, std::span<const std::uint8_t> body) {
    const std::string_view extension = extension_of(path);
    if (extension != "svg") {
        if (const auto sniffed = sniffed_type(body)) {
            return std::string{*sniffed};
        }
    }
    if (extension.empty()) {
        return "application/octet-stream";
    }
    const auto known = std::ranges::find(k_extension_types, extension, &ExtensionType::extension);
    return std::string{known != k_extension_types.end() ? known->content_type : "text/html"};
}

std::optional<ServedAsset> serve_asset(const AssetTable& table, std::string_view configured_policy,
                                       std::string_view request_path) {
    if (request_path.ends_with('/')) {
        request_path.remove_suffix(1);
    }
    std::string path = percent_decode_lossy(request_path);
    if (path.empty()) {
        path = k_index_page;
    } else if (path.front() == '/') {
        path.erase(0, 1);
    }
    const std::array candidates{asset_key(path), asset_key(path + ".html"), asset_key(path + "/index.html"),
                                asset_key(k_index_page)};
    for (const std::string& key : candidates) {
        std::optional<Bytes> body = table.get(key);
        if (!body) {
            continue;
        }
        ServedAsset served{.key = key, .body = std::move(*body), .content_type = {}, .content_security_policy = {}};
        served.content_type = content_type_for(key, served.body);
        if (key.ends_with(".html")) {
            const std::string page = make_valid_utf8({reinterpret_cast<const char*>(served.body.data()), served.body.size()});
            served.body.assign(page.begin(), page.end());
            served.content_security_policy = complete_policy(configured_policy, table.hashes_for_page(key));
        }
        return served;
    }
    return std::nullopt;
}

} // namespace brisel::context
