#pragma once
// The front-end's files, compiled into the executable as brotli streams, with the script hashes that the
// served security policy names. Immutable and shared by every request without a lock.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace brisel::context {

using Bytes = std::vector<std::uint8_t>;

/// One stored file: its entry path ("/" + path inside the built folder) and its brotli stream.
struct AssetEntry {
    std::string_view path;
    std::span<const std::uint8_t> stored;
};

enum class HashKind { Script, Style };

/// A policy source such as 'sha256-<base64>'.
struct HashSource {
    HashKind kind{HashKind::Script};
    std::string_view text;
};

/// The hash sources of one page's inline scripts and styles.
struct PageHashes {
    std::string_view path;
    std::span<const HashSource> hashes;
};

class AssetTable {
public:
    /// `entries` may come in any order; script hashes keep the order given (the entry paths' byte order).
    AssetTable(std::vector<AssetEntry> entries, std::vector<HashSource> script_hashes,
               std::vector<PageHashes> page_hashes);

    /// The entry stored under exactly `key`, compared byte for byte.
    [[nodiscard]] const AssetEntry* find(std::string_view key) const;

    /// The expanded bytes under `key`; nothing when no entry has that key or its stream does not expand.
    [[nodiscard]] std::optional<Bytes> get(std::string_view key) const;

    /// Every entry with its stored (compressed) bytes, in path order.
    [[nodiscard]] std::span<const AssetEntry> entries() const { return m_entries; }

    [[nodiscard]] std::span<const HashSource> script_hashes() const { return m_script_hashes; }

    /// The script hashes followed by the page's own hash sources (none when the page has no entry).
    [[nodiscard]] std::vector<HashSource> hashes_for_page(std::string_view key) const;

private:
    std::vector<AssetEntry> m_entries;
    std::vector<HashSource> m_script_hashes;
    std::vector<PageHashes> m_page_hashes;
};

/// The entry path that a relative or absolute path names: "/" in front, "/" between components, "/" and
/// "\" both accepted as separators, empty and "." components dropped, no "/" at the end.
[[nodiscard]] std::string asset_key(std::string_view path);

/// Expands one brotli stream through fixed 4 KiB buffers; nothing when the stream is invalid or truncated.
[[nodiscard]] std::optional<Bytes> expand_brotli(std::span<const std::uint8_t> stored);

/// The table compiled from the built front-end (generated at build time).
[[nodiscard]] AssetTable compiled_asset_table();

} // namespace brisel::context
