/*
 * Compares ASCII suffixes without case and cuts long file names to a byte budget, keeping the
 * extension and whole UTF-8 characters.
 */
#include "text.hpp"

#include <algorithm>
#include <cstdint>

namespace brisel::app {

namespace {

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

} // namespace

bool ends_with_ascii_nocase(std::string_view text, std::string_view suffix) {
    if (text.size() < suffix.size()) {
        return false;
    }
    const auto tail = text.substr(text.size() - suffix.size());
    return std::equal(tail.begin(), tail.end(), suffix.begin(),
                      [](char a, char b) { return ascii_lower(a) == ascii_lower(b); });
}

std::string shorten_file_name(std::string_view name, std::size_t max_bytes) {
    if (name.size() <= max_bytes) {
        return std::string{name};
    }
    const std::size_t dot = name.rfind('.');
    std::string_view extension = dot == std::string_view::npos ? std::string_view{} : name.substr(dot);
    // An extension longer than the whole budget is dropped, so the cut falls on the name alone.
    if (extension.size() > max_bytes) {
        extension = {};
    }
    // name[keep] is the first byte left out: step back while it continues a character begun before it.
    constexpr std::size_t kLongestContinuation = 3;
    // Example: "aé.pdf" is 7 bytes (é takes two), and with max_bytes 6 keep starts at 2; name[2]
    // continues é, so keep drops to 1 and the result is "a.pdf".
    std::size_t keep = max_bytes - extension.size();
    // Three steps at most, as one character has at most three continuation bytes; keep 0 leaves
    // only the extension.
    for (std::size_t step = 0;
         step < kLongestContinuation && keep > 0 && (static_cast<std::uint8_t>(name[keep]) & 0xC0) == 0x80; ++step) {
        --keep;
    }
    return std::string{name.substr(0, keep)} + std::string{extension};
}

} // namespace brisel::app
