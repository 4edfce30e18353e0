/*
 * Builds a ZIP archive in memory. Each member's local header, name and bytes are appended to the
 * output, while a matching central-directory record accumulates in a separate buffer. That record
 * points back at the local header's offset. After the last member the directory is appended, and
 * an end record closes the archive with the member count and the directory's size and offset.
 */
#pragma once
// Test helper: a ZIP archive with stored (uncompressed) members, written by hand.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace brisel::update::testing {

inline std::vector<std::uint8_t> make_zip(const std::vector<std::pair<std::string, std::string>>& members) {
    std::vector<std::uint8_t> out;
    std::vector<std::uint8_t> directory;
    // Writes `value` little-endian in `size` bytes, dropping any higher bytes. For example, a
    // 2-byte field keeps only the low 16 bits.
    const auto put = [](std::vector<std::uint8_t>& to, std::uint32_t value, int size) {
        for (int i = 0; i < size; ++i) {
            to.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
        }
    };
    for (const auto& [name, content] : members) {
        // The offset is taken before the local header is written, so the central record written
        // below points at the header's first byte.
        const auto offset = static_cast<std::uint32_t>(out.size());
        const auto size = static_cast<std::uint32_t>(content.size());
        const auto name_size = static_cast<std::uint32_t>(name.size());
        put(out, 0x04034b50, 4);
        put(out, 20, 2);
        put(out, 0, 2);
        put(out, 0, 2);
        put(out, 0, 2);
        put(out, 0, 2);
        put(out, 0, 4);
        // Compressed and uncompressed sizes are the same because the content is copied into the
        // archive as is.
        put(out, size, 4);
        put(out, size, 4);
        put(out, name_size, 2);
        put(out, 0, 2);
        out.insert(out.end(), name.begin(), name.end());
        out.insert(out.end(), content.begin(), content.end());
        put(directory, 0x02014b50, 4);
        put(directory, 20, 2);
        put(directory, 20, 2);
        put(directory, 0, 2);
        put(directory, 0, 2);
        put(directory, 0, 2);
        put(directory, 0, 2);
        put(directory, 0, 4);
        put(directory, size, 4);
        put(directory, size, 4);
        put(directory, name_size, 2);
        put(directory, 0, 2);
        put(directory, 0, 2);
        put(directory, 0, 2);
        put(directory, 0, 2);
        put(directory, 0, 4);
        // Each central record ends its fixed part with the local header offset recorded before
        // that member was written.
        put(directory, offset, 4);
        directory.insert(directory.end(), name.begin(), name.end());
    }
    // Everything written so far is local headers and contents, so the directory starts here.
    const auto directory_offset = static_cast<std::uint32_t>(out.size());
    out.insert(out.end(), directory.begin(), directory.end());
    put(out, 0x06054b50, 4);
    put(out, 0, 2);
    put(out, 0, 2);
    // Entries on this disk and total entries are both the member count. Above 65535 members, the
    // 2-byte fields keep only the low bits.
    put(out, static_cast<std::uint32_t>(members.size()), 2);
    put(out, static_cast<std::uint32_t>(members.size()), 2);
    put(out, static_cast<std::uint32_t>(directory.size()), 4);
    put(out, directory_offset, 4);
    put(out, 0, 2);
    return out;
}

} // namespace brisel::update::testing
