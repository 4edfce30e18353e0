/*
 * Holds the compiled front-end entries sorted by path and answers lookups by binary search. get
 * expands an entry's brotli stream on every call through expand_brotli, and nothing is cached.
 * hashes_for_page joins the shared script hashes with one page's own sources, and asset_key
 * produces the keys that find compares.
 */
#include "context/asset_table.hpp"

#include <algorithm>
#include <array>
#include <memory>

#include <brotli/decode.h>

namespace brisel::context {

namespace {

constexpr std::size_t kExpandBufferSize = 4096;

// Orders an entry against a bare key, the mixed comparison that lower_bound needs.
bool path_less(const AssetEntry& entry, std::string_view key) { return entry.path < key; }

} // namespace

AssetTable::AssetTable(std::vector<AssetEntry> entries, std::vector<HashSource> script_hashes,
                       std::vector<PageHashes> page_hashes)
    : m_entries{std::move(entries)}, m_script_hashes{std::move(script_hashes)}, m_page_hashes{std::move(page_hashes)} {
    // Sorting is what lets find binary-search. With duplicate paths the sort is not stable, so
    // which duplicate answers is unspecified.
    std::ranges::sort(m_entries, {}, &AssetEntry::path);
}

const AssetEntry* AssetTable::find(std::string_view key) const {
    // lower_bound gives the first entry not less than the key, which may be the next greater path,
    // so equality is still checked.
    const auto it = std::lower_bound(m_entries.begin(), m_entries.end(), key, path_less);
    if (it == m_entries.end() || it->path != key) {
        return nullptr;
    }
    return &*it;
}

std::optional<Bytes> AssetTable::get(std::string_view key) const {
    const AssetEntry* entry = find(key);
    if (entry == nullptr) {
        return std::nullopt;
    }
    return expand_brotli(entry->stored);
}

std::vector<HashSource> AssetTable::hashes_for_page(std::string_view key) const {
    std::vector<HashSource> hashes{m_script_hashes.begin(), m_script_hashes.end()};
    // A page without a PageHashes entry gets only the shared script hashes; when paths repeat, the
    // first match is used.
    const auto page = std::ranges::find(m_page_hashes, key, &PageHashes::path);
    if (page != m_page_hashes.end()) {
        hashes.insert(hashes.end(), page->hashes.begin(), page->hashes.end());
    }
    return hashes;
}

std::string asset_key(std::string_view path) {
    std::string key;
    std::size_t start = 0;
    // Using <= lets the text after the last separator be read; once no separator remains, end
    // becomes the size and start passes it. Example: "a\\b/./c/" gives "/a/b/c", and "" or "./"
    // gives "/".
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find_first_of("/\\", start), path.size());
        const std::string_view component = path.substr(start, end - start);
        if (!component.empty() && component != ".") {
            key += '/';
            key += component;
        }
        start = end + 1;
    }
    return key.empty() ? std::string{"/"} : key;
}

std::optional<Bytes> expand_brotli(std::span<const std::uint8_t> stored) {
    const std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder{
        BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance};
    if (!decoder) {
        return std::nullopt;
    }
    Bytes expanded;
    // The reserve is only a first guess; expanded data grows the vector as needed.
    expanded.reserve(stored.size());
    std::array<std::uint8_t, kExpandBufferSize> input{};
    std::array<std::uint8_t, kExpandBufferSize> output{};
    std::size_t consumed = 0;
    std::size_t available_in = 0;
    const std::uint8_t* next_in = input.data();
    for (;;) {
        // Input is restaged only once the decoder has taken every staged byte; a 10000-byte entry
        // is staged as 4096, 4096 and 1808 bytes.
        if (available_in == 0 && consumed < stored.size()) {
            available_in = std::min(input.size(), stored.size() - consumed);
            std::copy_n(stored.begin() + static_cast<std::ptrdiff_t>(consumed), available_in, input.begin());
            consumed += available_in;
            next_in = input.data();
        }
        std::size_t available_out = output.size();
        std::uint8_t* next_out = output.data();
        const BrotliDecoderResult result =
            BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
        // Whatever the decoder wrote this round is kept before the result is inspected, so output
        // from NEEDS_MORE_OUTPUT rounds is not lost.
        expanded.insert(expanded.end(), output.data(), next_out);
        switch (result) {
        case BROTLI_DECODER_RESULT_SUCCESS:
            // Bytes after the end of the stream mean the entry is not one stream.
            if (available_in != 0 || consumed != stored.size()) {
                return std::nullopt;
            }
            return expanded;
        case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
            // An empty entry ends here on the first round, since no input ever arrives.
            if (consumed == stored.size()) {
                return std::nullopt; // truncated
            }
            break;
        case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
            break;
        case BROTLI_DECODER_RESULT_ERROR:
            return std::nullopt;
        }
    }
}

} // namespace brisel::context
