// Request paths of the page scheme as the browser view hands them over (still percent-encoded): decoded,
// turned into an asset key and answered from a small table, checking what the rest of the program relies on.
#include <brotli/encode.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/text.hpp"
#include "context/asset_serving.hpp"

namespace {

using namespace brisel;

struct StoredFile {
    std::string path;
    std::vector<std::uint8_t> stored;
};

std::vector<std::uint8_t> compress(std::string_view text) {
    std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
    std::size_t size = out.size();
    if (!BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                               reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data())) {
        std::abort();
    }
    out.resize(size);
    return out;
}

const context::AssetTable& table() {
    static const std::vector<StoredFile> files{
        {"/index.html", compress("<!doctype html><title>Brisel</title>")},
        {"/assets/app-1a2b.js", compress("export const ok = 1;")},
        {"/assets/estilo \xC3\xA7.css", compress("body{}")},
        {"/pdf.worker.mjs", compress("self.onmessage=()=>{}")},
    };
    static const std::vector<context::HashSource> hashes{{context::HashKind::Script, "'sha256-AAAA'"}};
    static const context::AssetTable instance = [] {
        std::vector<context::AssetEntry> entries;
        for (const StoredFile& file : files) {
            entries.push_back({file.path, file.stored});
        }
        return context::AssetTable{std::move(entries), hashes, {}};
    }();
    return instance;
}

bool well_formed_key(std::string_view key) {
    return key.starts_with('/') && key.find("//") == std::string_view::npos &&
           key.find('\\') == std::string_view::npos && (key == "/" || !key.ends_with('/')) &&
           key.find("/./") == std::string_view::npos && !key.ends_with("/.");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view path{reinterpret_cast<const char*>(data), size};

    const std::string decoded = context::percent_decode_lossy(path);
    if (!is_valid_utf8(decoded)) {
        std::abort();
    }
    const std::string key = context::asset_key(decoded);
    if (!well_formed_key(key) || context::asset_key(key) != key) {
        std::abort();
    }
    // The index page stands in for anything else, so every path is answered, from an entry of the table.
    const auto served = context::serve_asset(table(), "default-src 'self'; script-src 'self'", path);
    if (!served || table().find(served->key) == nullptr) {
        std::abort();
    }
    if (served->key.ends_with(".html") != served->content_security_policy.has_value()) {
        std::abort();
    }
    return 0;
}
