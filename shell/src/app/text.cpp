#include "text.hpp"

#include <algorithm>
#include <cstdint>

namespace brisel::app {

namespace {

char ascii_lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

bool is_valid_utf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<std::uint8_t>(text[i]);
        std::size_t length = 0;
        std::uint32_t code = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            code = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            code = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            code = lead & 0x07;
        } else {
            return false;
        }
        if (text.size() - i < length) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<std::uint8_t>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            code = (code << 6) | (next & 0x3F);
        }
        const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
        const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
        if (overlong || surrogate || code > 0x10FFFF) {
            return false;
        }
        i += length;
    }
    return true;
}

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
    if (extension.size() > max_bytes) {
        extension = {};
    }
    // name[keep] is the first byte left out: step back while it continues a character begun before it.
    constexpr std::size_t longest_continuation = 3;
    std::size_t keep = max_bytes - extension.size();
    for (std::size_t step = 0; step < longest_continuation && keep > 0 &&
                               (static_cast<std::uint8_t>(name[keep]) & 0xC0) == 0x80;
         ++step) {
        --keep;
    }
    return std::string{name.substr(0, keep)} + std::string{extension};
}

bool has_control_character(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<std::uint8_t>(c) < 0x20; });
}

} // namespace brisel::app
