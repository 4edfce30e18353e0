/*
 * Orders semantic versions by precedence for the update check. Helpers split the pre-release at
 * dots and compare identifiers one by one.
 */
#include "update/version_order.hpp"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string_view>
#include <tuple>
#include <vector>

namespace brisel::update {

namespace {

// "rc.1" gives {"rc", "1"} and "a." gives {"a", ""}: empty parts are kept.
std::vector<std::string_view> split_dots(std::string_view text) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('.', start), text.size());
        parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

/// The identifier's value when it is made of digits only.
std::optional<std::uint64_t> numeric_identifier(std::string_view part) {
    // A sign, space or any other non-digit makes the identifier a word.
    if (part.empty() || !std::ranges::all_of(part, [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    std::from_chars(part.data(), part.data() + part.size(), value);
    return value;
}

std::strong_ordering compare_identifier(std::string_view a, std::string_view b) {
    const auto number_a = numeric_identifier(a);
    const auto number_b = numeric_identifier(b);
    if (number_a && number_b) {
        // Numbers compare by value, so "2" is below "10".
        return *number_a <=> *number_b;
    }
    // A number is below a word, so "1" is below "alpha".
    if (number_a || number_b) {
        return number_a ? std::strong_ordering::less : std::strong_ordering::greater;
    }
    // Words compare byte by byte.
    return a.compare(b) <=> 0;
}

} // namespace

std::strong_ordering compare_precedence(const context::SemanticVersion& a, const context::SemanticVersion& b) {
    if (const auto order = std::tie(a.major, a.minor, a.patch) <=> std::tie(b.major, b.minor, b.patch); order != 0) {
        return order;
    }
    // An empty pre-release marks a release. For 1.0.0 against 1.0.0-rc.1 this is true <=> false,
    // which is greater; two releases are equal.
    if (a.pre_release.empty() || b.pre_release.empty()) {
        return a.pre_release.empty() <=> b.pre_release.empty();
    }
    const auto parts_a = split_dots(a.pre_release);
    const auto parts_b = split_dots(b.pre_release);
    for (std::size_t i = 0; i < std::min(parts_a.size(), parts_b.size()); ++i) {
        if (const auto order = compare_identifier(parts_a[i], parts_b[i]); order != 0) {
            return order;
        }
    }
    // When every shared identifier is equal, more fields rank higher: "alpha" is below "alpha.1".
    return parts_a.size() <=> parts_b.size();
}

} // namespace brisel::update
