/*
 * Parses and prints semantic versions and parses absolute URLs. SemanticVersion::parse takes the
 * build metadata after the first '+', then the pre-release after the first '-' of what is left,
 * and reads three numbers from the rest. to_string writes the parts back in that order, leaving
 * out empty ones. Url::parse splits off the scheme, authority and path, then an optional port.
 */
#include "context/version.hpp"

#include <algorithm>
#include <charconv>

namespace brisel::context {

namespace {

bool is_identifier_char(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

/// A numeric identifier: digits, no leading zero unless it is "0".
std::optional<std::uint64_t> parse_number(std::string_view text) {
    // "0" passes, "07" does not.
    if (text.empty() || (text.size() > 1 && text.front() == '0')) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A sign, or a value above 2^64 - 1, ends in an error code or a stop before the end, and both
    // are rejected.
    if (error != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

/// Dot-separated identifiers, none empty.
bool valid_identifiers(std::string_view text) {
    if (text.empty()) {
        return false;
    }
    std::size_t start = 0;
    // "1.x" passes, while "", "a..b" and a trailing "." fail because one part is empty.
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('.', start), text.size());
        const std::string_view part = text.substr(start, end - start);
        if (part.empty() || !std::ranges::all_of(part, is_identifier_char)) {
            return false;
        }
        start = end + 1;
    }
    return true;
}

} // namespace

std::optional<SemanticVersion> SemanticVersion::parse(std::string_view text) {
    SemanticVersion version;
    // Taking '+' first keeps a dash inside build metadata from being read as a pre-release:
    // "1.0.0+build-5" has build "build-5" and no pre-release.
    if (const std::size_t plus = text.find('+'); plus != std::string_view::npos) {
        version.build = text.substr(plus + 1);
        if (!valid_identifiers(version.build)) {
            return std::nullopt;
        }
        text = text.substr(0, plus);
    }
    if (const std::size_t dash = text.find('-'); dash != std::string_view::npos) {
        version.pre_release = text.substr(dash + 1);
        if (!valid_identifiers(version.pre_release)) {
            return std::nullopt;
        }
        text = text.substr(0, dash);
    }
    const std::size_t first_dot = text.find('.');
    const std::size_t second_dot = first_dot == std::string_view::npos ? first_dot : text.find('.', first_dot + 1);
    if (second_dot == std::string_view::npos) {
        return std::nullopt;
    }
    const auto major = parse_number(text.substr(0, first_dot));
    const auto minor = parse_number(text.substr(first_dot + 1, second_dot - first_dot - 1));
    const auto patch = parse_number(text.substr(second_dot + 1));
    if (!major || !minor || !patch) {
        return std::nullopt;
    }
    version.major = *major;
    version.minor = *minor;
    version.patch = *patch;
    return version;
}

std::string SemanticVersion::to_string() const {
    std::string text = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
    if (!pre_release.empty()) {
        text += "-" + pre_release;
    }
    if (!build.empty()) {
        text += "+" + build;
    }
    return text;
}

std::optional<Url> Url::parse(std::string_view text) {
    const std::size_t separator = text.find("://");
    if (separator == std::string_view::npos || separator == 0) {
        return std::nullopt;
    }
    Url url;
    url.scheme = text.substr(0, separator);
    const bool scheme_ok = std::ranges::all_of(url.scheme, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    });
    if (!scheme_ok || !(url.scheme.front() >= 'a' && url.scheme.front() <= 'z')) {
        return std::nullopt;
    }
    std::string_view rest = text.substr(separator + 3);
    const std::size_t path_start = std::min(rest.find('/'), rest.size());
    std::string_view authority = rest.substr(0, path_start);
    // Everything from the first '/' on, a query included, stays in the path; with no slash the
    // path is "/".
    url.path = path_start < rest.size() ? std::string{rest.substr(path_start)} : std::string{"/"};
    if (const std::size_t colon = authority.rfind(':'); colon != std::string_view::npos) {
        std::uint16_t port = 0;
        const std::string_view digits = authority.substr(colon + 1);
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
        if (digits.empty() || error != std::errc{} || end != digits.data() + digits.size()) {
            return std::nullopt;
        }
        url.port = port;
        authority = authority.substr(0, colon);
    }
    if (authority.empty() || authority.find_first_of(" @?#") != std::string_view::npos) {
        return std::nullopt;
    }
    url.host = authority;
    return url;
}

} // namespace brisel::context
